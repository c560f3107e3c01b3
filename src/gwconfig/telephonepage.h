// CTelephonePage: the "Telephone voice" page's widgets, bound to its
// model. The voice modems are looked for when the page is first shown
// (probing takes a moment per port), through the source given.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "gwconfig/telephonepagemodel.h"

class CEventFileView;
class QCheckBox;
class QComboBox;

class AW_EXPORT CTelephonePage : public QWidget {
    Q_OBJECT
public:
    using ModemSource = std::function<std::vector<VoiceModem>()>;

    // The voice modems of this computer, as the voice announcer finds them:
    // every serial port but the UPS's, in order.
    static std::vector<VoiceModem> EnumerateVoiceModems();

    CTelephonePage(CTelephonePageModel& model, std::string folder, ModemSource modems,
                   QWidget* parent = nullptr);

    void Refresh();
    // Looks for the modems now, unless that was done.
    void FindModems();
    CEventFileView* Files() const { return m_pFiles; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CTelephonePageModel& m_model;
    ModemSource m_source;
    QCheckBox* m_pEnable;
    QComboBox* m_pModem;
    CEventFileView* m_pFiles;
};
