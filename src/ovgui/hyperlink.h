// CHyperLink: a text that opens its target in the desktop's browser or mail
// program when clicked, with a hand cursor. Used by the About box for the
// maker's mail address and web site.
//
// Only web and mail addresses are opened: the text comes from the settings
// file, and a link must not become a way to open local files or to run
// handlers of other schemes. An address without a scheme gets one
// ("mailto:" when it holds an '@', else "https://"); any other target makes
// the text plain.
#pragma once

#include <QLabel>
#include <QString>

#include "contracts/export.h"

class AW_EXPORT CHyperLink : public QLabel {
    Q_OBJECT
public:
    explicit CHyperLink(QWidget* parent = nullptr);

    // Shows text; a click opens target (as above).
    void SetLink(const QString& text, const QString& target);
    // The address a click opens; empty when the text is plain.
    const QString& Target() const { return m_target; }

    // The address for a value as the settings give it; empty when it is not
    // a web or mail address.
    static QString TargetFor(const QString& value);

    // Opens the target now (what a click does).
    void Open();

signals:
    // The open failed: "Can't open link:\n\n" and the reason.
    void openFailed(const QString& message);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_target;
};
