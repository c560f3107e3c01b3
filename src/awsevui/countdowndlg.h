// CCountdownDlg: the countdown window ("UPS warning ,this computer will be
// shutdown..."): the text line and the progress of the countdown, "Do not
// shutdown this computer" and "Hide". Shown on top of every window and
// centred on the screen; closing it from its frame only hides it, as
// "Hide" does, since the countdown goes on. No button is the default or
// takes the keyboard, and Esc does nothing: only a click or an access key
// answers it.
#pragma once

#include <QDialog>
#include <functional>

#include "contracts/export.h"
#include "countdown/countdown.h"

class QLabel;
class QProgressBar;
class QPushButton;

class AW_EXPORT CCountdownDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCountdownDlg(std::function<void()> refuse, std::function<void()> hide,
                           QWidget* parent = nullptr);

    // A countdown began: range 0 ... seconds, the first line, shown.
    void Open(const CCountdown& countdown);
    void Tick(const CCountdown::TickResult& tick);
    // On the screen again, in front (after Hide).
    void ShowAgain();

    QLabel* TextLine() const { return m_pText; }
    QProgressBar* Progress() const { return m_pProgress; }
    QPushButton* RefuseButton() const { return m_pRefuse; }
    QPushButton* HideButton() const { return m_pHide; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Centre();

    std::function<void()> m_refuse;
    std::function<void()> m_hide;
    QLabel* m_pText = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QPushButton* m_pRefuse = nullptr;
    QPushButton* m_pHide = nullptr;
};
