// The countdown window.
#include "awsevui/countdowndlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "awsevui/agentstrings.h"
#include "ovtranslate/translatewidgets.h"

CCountdownDlg::CCountdownDlg(std::function<void()> refuse, std::function<void()> hide,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      m_refuse(std::move(refuse)),
      m_hide(std::move(hide)) {
    setObjectName(QStringLiteral("CountdownDlg"));
    setWindowTitle(QString::fromUtf8(AgentText(kStrAgentCountdownTitle)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(12);

    auto* top = new QHBoxLayout();
    auto* icon = new QLabel();
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
    top->addWidget(icon, 0, Qt::AlignTop);
    m_pText = new QLabel();
    m_pText->setObjectName(QStringLiteral("CountdownText"));
    m_pText->setTextFormat(Qt::PlainText);
    m_pText->setWordWrap(true);
    m_pText->setMinimumWidth(420);
    QFont f = m_pText->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    f.setBold(true);
    m_pText->setFont(f);
    top->addWidget(m_pText, 1);
    layout->addLayout(top);

    m_pProgress = new QProgressBar();
    m_pProgress->setTextVisible(false);
    m_pProgress->setMinimumHeight(18);
    layout->addWidget(m_pProgress);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_pRefuse = new QPushButton(QString::fromUtf8(AgentText(kStrAgentDoNotShutdown)));
    m_pHide = new QPushButton(QString::fromUtf8(AgentText(kStrAgentHide)));
    // Neither button is the default nor takes the keyboard: a Return or
    // Space typed for another window as this one comes up does nothing.
    // Refusing is a click or the button's access key.
    for (QPushButton* button : {m_pRefuse, m_pHide}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
    }
    buttons->addWidget(m_pRefuse);
    buttons->addWidget(m_pHide);
    layout->addLayout(buttons);
    connect(m_pRefuse, &QPushButton::clicked, this, [this] {
        if (m_refuse) {
            m_refuse();
        }
    });
    connect(m_pHide, &QPushButton::clicked, this, [this] {
        if (m_hide) {
            m_hide();
        }
    });
    TranslateWindow(this);
}

void CCountdownDlg::Open(const CCountdown& countdown) {
    m_pProgress->setRange(0, countdown.Seconds() > 0 ? countdown.Seconds() : 1);
    m_pProgress->setValue(0);
    m_pText->setText(
        QString::fromStdString(CCountdown::FormatLine(countdown.EventName(), countdown.Seconds())));
    adjustSize();
    Centre();
    ShowAgain();
}

void CCountdownDlg::ShowAgain() {
    show();
    raise();
    activateWindow();
}

void CCountdownDlg::Tick(const CCountdown::TickResult& tick) {
    if (!tick.ticked) {
        return;
    }
    m_pProgress->setValue(tick.progress);
    m_pText->setText(QString::fromStdString(tick.text));
}

void CCountdownDlg::Centre() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void CCountdownDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (m_hide) {
        m_hide();
    }
}

void CCountdownDlg::reject() {
    // Esc does nothing: a stray key must neither refuse nor take the
    // warning off the screen. The frame's close hides, as "Hide" does.
}
