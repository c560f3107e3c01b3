// CPictureEx: a picture control that shows a GIF (or any image Qt reads)
// from a file, animating it when it has frames: the status pictures of the
// console and the logo of the About box. A file that cannot be loaded
// leaves the control empty; the reason goes to the watch log.
#pragma once

#include <QLabel>
#include <QString>
#include <memory>

#include "contracts/export.h"

class QMovie;

class AW_EXPORT CPictureEx : public QLabel {
    Q_OBJECT
public:
    explicit CPictureEx(QWidget* parent = nullptr);
    ~CPictureEx() override;

    // Loads the file (unloading what was shown). true when it is a picture
    // Qt can read; false, with a watch-log line, for a missing or unreadable
    // file.
    bool Load(const QString& file);
    // Shows the first frame and starts the animation. false (with the log
    // line of a Draw before Load) when nothing is loaded.
    bool Draw();
    // Stops the animation, keeping the frame shown.
    void Stop();
    // Empties the control.
    void UnLoad();

    bool IsLoaded() const { return m_pMovie != nullptr; }
    bool IsAnimating() const;
    int FrameCount() const;

private:
    std::unique_ptr<QMovie> m_pMovie;
};
