// The console's panel.
#include "consoledlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <thread>

#include "consolestrings.h"
#include "contracts/channels.h"
#include "contracts/items.h"
#include "gwconfig/configevents.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/gwconfig.h"
#include "ovapi/processlauncher.h"
#include "ovapi/processpath.h"
#include "ovapi/watch.h"
#include "ovgui/aboutdlg.h"
#include "ovgui/bitmapbutton.h"
#include "ovgui/desktopopener.h"
#include "ovgui/pictureex.h"
#include "ovgui/programicons.h"
#include "ovtranslate/translate.h"
#include "ovtranslate/translatewidgets.h"

namespace {

constexpr const char* kModule = "Ampwarden.exe";

// The buttons' identifiers.
constexpr int kCmdSystemSetting = 1002;
constexpr int kCmdAbout = 1003;
constexpr int kCmdQuit = 1004;
constexpr int kCmdWarnReceiver = 1005;
constexpr int kCmdWarnParam = 1006;
constexpr int kCmdShowDocument = 1007;
constexpr int kCmdHelp = 1008;
constexpr int kCmdHistory = 1018;
constexpr int kCmdEventLog = 1019;

constexpr int kWidth = 540;
constexpr int kHeight = 400;
constexpr int kCorner = 15;
constexpr int kPictureSize = 96;
constexpr int kCaptionWidth = 76;  // of a big button's 84 pixels
constexpr int kCaptionMargin = 8;  // the rest of them
constexpr int kValueRows = CConsoleDlg::kValueRows;

const char* const kBackground = "console_background.png";
const char* const kSmallButton = "button_small.png";

const QColor kText(0xff, 0xff, 0xff);
const QColor kDimText(0xa9, 0xcd, 0xee);
const QColor kWarnText(0xff, 0xd5, 0x6b);
// How often the service's running marker is looked at.
constexpr int kServiceCheckMs = 1000;

QString Tr(const char* text) {
    return QString::fromUtf8(GetTranslateText(text));
}

QString Program(const char* name) {
    return QString::fromStdString(ProgramFile(name));
}

QLabel* Label(QWidget* parent, const QString& text, QColor colour, int pointSize, bool bold,
              const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// A button's caption in the current language, on two lines when it is too
// wide for one: broken at the blank or hyphen that leaves the wider line
// narrowest.
// Translated before it is broken, since the language file knows the text
// on one line. A word that is wider than the button alone (German has
// them) makes the font smaller, down to 7 points.
QString Caption(const char* english, QFont* font, int width) {
    const QString text = Tr(english);
    for (;;) {
        const QFontMetrics metrics(*font);
        QString broken = text;
        int widest = metrics.horizontalAdvance(text);
        if (widest > width) {
            // At a blank (which goes) or after a hyphen (which stays).
            qsizetype best = -1;
            int narrowest = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] != ' ' && text[i] != '-') {
                    continue;
                }
                const qsizetype rest = i + 1;
                const qsizetype end = text[i] == ' ' ? i : i + 1;
                const int wider = std::max(metrics.horizontalAdvance(text.left(end)),
                                           metrics.horizontalAdvance(text.mid(rest)));
                if (best < 0 || wider < narrowest) {
                    best = i;
                    narrowest = wider;
                }
            }
            if (best >= 0) {
                broken = text[best] == ' ' ? text.left(best) + '\n' + text.mid(best + 1)
                                           : text.left(best + 1) + '\n' + text.mid(best + 1);
                widest = narrowest;
            }
        }
        // A line may reach into the button's margins before the font shrinks.
        if (widest <= width + kCaptionMargin || font->pointSize() <= 7) {
            return broken;
        }
        font->setPointSize(font->pointSize() - 1);
    }
}

// What the state under each picture says.
const char* PictureState(const std::string& file) {
    if (file == kPictureConnected)
        return "Connected";
    if (file == kPictureDisconnected)
        return "Disconnected";
    if (file == kPictureBatteryNormal)
        return "Battery normal";
    if (file == kPictureBatteryLow)
        return "Battery low";
    if (file == kPictureMainsNormal)
        return "Mains normal";
    if (file == kPictureMainsFailed)
        return "Mains failed";
    return "";
}

}  // namespace

CConsoleDlg::CConsoleDlg() : CConsoleDlg(Options()) {}

CConsoleDlg::CConsoleDlg(Options options) : m_options(std::move(options)) {
    if (!m_options.hooks.ask) {
        m_options.hooks = ConsoleServiceLinkHooks();
    }
    setObjectName("ConsoleDlg");
    setWindowTitle("Ampwarden");
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setWindowIcon(ProductIcon());
    m_window.SetHandler(WM_STATUS_ITEM, [this](WPARAM w, LPARAM) -> LRESULT {
        if (!m_closing) {
            HandleItem(*reinterpret_cast<const COvfData*>(w));
        }
        return 0;
    });
    Build();
}

CConsoleDlg::~CConsoleDlg() {
    ReleaseLink();
}

void CConsoleDlg::ReleaseLink() {
    if (m_released) {
        return;
    }
    m_released = true;
    m_closing = true;
    if (!m_pMsg) {
        return;
    }
    m_pMsg->SetEnabled(false);
    // The engine's thread may be waiting for this window to take an item:
    // keep taking them (and dropping them, closing) until it has left.
    std::atomic<bool> left{false};
    std::thread leaving([&] {
        m_pMsg->LeaveEngine();
        left = true;
    });
    while (!left) {
        COvMsgWindow::DispatchPending(10);
    }
    leaving.join();
    m_pMsg.reset();
}

void CConsoleDlg::Build() {
    m_background.load(Program(kBackground));

    auto* title = Label(this, "Ampwarden", kText, 15, true, "title");
    title->move(20, 10);
    title->resize(250, 28);

    auto small = [this](int id, const char* text, int x, int width) {
        auto* button = new QPushButton(Tr(text), this);
        button->setObjectName(id == kCmdAbout ? "about" : id == kCmdQuit ? "quit" : "eventLog");
        button->setGeometry(x, 12, width, 24);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        const QString image = Program(kSmallButton);
        // The caption goes on the picture, in white; without the picture a
        // plain rounded button of the same colours.
        button->setStyleSheet(
            QFileInfo::exists(image)
                ? QString("QPushButton{border-image:url(%1);color:white;padding:0 6px;}"
                          "QPushButton:hover{color:#ffe9a8;}QPushButton:pressed{padding-top:2px;}")
                      .arg(image)
                : QString("QPushButton{background:#2d5f8c;border:1px solid #a9cdee;"
                          "border-radius:11px;color:white;}"));
        connect(button, &QPushButton::clicked, this, [this, id] { Command(id); });
        m_buttons.emplace_back(id, button);
    };
    // From the right edge leftwards, each as wide as its caption in the
    // language shown. The recorded events had no way in from the desktop
    // but "Event Log".
    const std::pair<int, const char*> smalls[] = {
        {kCmdQuit, "Quit"}, {kCmdAbout, "About"}, {kCmdEventLog, "Event Log"}};
    int right = kWidth - 16;
    for (const auto& [id, text] : smalls) {
        const int width =
            std::max(72, QFontMetrics(font()).horizontalAdvance(Tr(text).remove('&')) + 24);
        small(id, text, right - width, width);
        right -= width + 8;
    }
    m_smallButtonsLeft = right + 8;

    const char* pictureNames[] = {"connectionPicture", "batteryPicture", "mainsPicture"};
    const char* captionNames[] = {"connectionState", "batteryState", "mainsState"};
    for (int i = 0; i < 3; ++i) {
        const int x = 30 + i * 110;
        m_pPictures[i] = new CPictureEx(this);
        m_pPictures[i]->setObjectName(pictureNames[i]);
        m_pPictures[i]->setGeometry(x, 74, kPictureSize, kPictureSize);
        m_pCaptions[i] = Label(this, "", kText, 9, true, captionNames[i]);
        m_pCaptions[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_pCaptions[i]->setGeometry(x - 8, 176, kPictureSize + 16, 20);
    }

    // "Link: Local:COM9" on one line, both centred on it.
    m_pLinkCaption = Label(this, "Link:", kDimText, 9, false, "linkCaption");
    m_pLinkCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pLink = Label(this, "Local", kText, 10, true, "link");
    m_pLink->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceLink();
    // What the UPS reports beside the pictures, or why the panel shows no
    // live state.
    m_pConditions = Label(this, "", kWarnText, 9, true, "conditions");
    m_pConditions->setGeometry(30, 220, 320, 22);
    m_pStartService = new QPushButton(Tr(ConsoleText(kStrStartServiceButton)), this);
    m_pStartService->setObjectName("startService");
    m_pStartService->setCursor(Qt::PointingHandCursor);
    // In the title bar, where it is seen; only while the service is not running.
    m_pStartService->setStyleSheet(
        "QPushButton{background:#b8860b;border:1px solid #ffd56b;border-radius:11px;"
        "color:white;padding:0 8px;}QPushButton:hover{color:#fff3c4;}");
    const int startWidth =
        QFontMetrics(font()).horizontalAdvance(Tr(ConsoleText(kStrStartServiceButton))) + 24;
    m_pStartService->setGeometry(m_smallButtonsLeft - 8 - startWidth, 12, startWidth, 24);
    m_pStartService->hide();
    connect(m_pStartService, &QPushButton::clicked, this, [this] { StartServiceAgain(); });

    const char* names[] = {"Input", "Output", "Load", "Battery", "Battery voltage", "Temperature"};
    const char* valueNames[] = {"inputValue",     "outputValue",      "loadValue", "batteryValue",
                                "batteryVoltage", "temperatureValue", "lastStatus"};
    // The names as wide as the language needs, the values in what is left.
    int nameWidth = 96;
    for (int row = 0; row < kValueRows - 1; ++row) {
        QFont font = this->font();
        font.setPointSize(9);
        nameWidth = std::max(nameWidth, QFontMetrics(font).horizontalAdvance(Tr(names[row])) + 6);
    }
    nameWidth = std::min(nameWidth, 112);
    for (int row = 0; row < kValueRows; ++row) {
        const int y = 70 + row * 24;
        if (row < kValueRows - 1) {
            auto* name = Label(this, names[row], kDimText, 9, false, "valueName");
            name->setGeometry(364, y, nameWidth, 22);
            m_pValues[row] = Label(this, "--", kText, 10, true, valueNames[row]);
            m_pValues[row]->setGeometry(364 + nameWidth, y, 158 - nameWidth, 22);
        } else {
            m_pValues[row] = Label(this, "", kDimText, 8, false, valueNames[row]);
            m_pValues[row]->setGeometry(364, y + 4, 160, 20);
        }
    }

    struct Big {
        int id;
        const char* text;
        const char* picture;
        const char* name;
    };
    const Big bigs[] = {
        {kCmdSystemSetting, "System Setting", "button_setting.png", "systemSetting"},
        {kCmdWarnReceiver, "Warning Receiver", "button_receiver.png", "warningReceiver"},
        {kCmdWarnParam, "Warning Param Setting", "button_warnparam.png", "warningParam"},
        {kCmdShowDocument, "Show Document", "button_document.png", "showDocument"},
        {kCmdHelp, "Help", "button_help.png", "help"},
        {kCmdHistory, "History", "button_history.png", "history"},
    };
    int x = 20;
    for (const Big& b : bigs) {
        auto* button = new CBitmapButton(this);
        button->setObjectName(b.name);
        button->LoadBitmap(Program(b.picture));
        button->SetTextColour(kText);
        QFont font = button->font();
        font.setPointSize(9);
        const QString caption = Caption(b.text, &font, kCaptionWidth);
        button->setFont(font);
        button->setText(caption);
        button->setGeometry(x, 274, 84, 108);
        connect(button, &QAbstractButton::clicked, this, [this, id = b.id] { Command(id); });
        m_buttons.emplace_back(b.id, button);
        x += 84;
    }

    m_pAge = new QTimer(this);
    connect(m_pAge, &QTimer::timeout, this, [this] {
        m_pValues[kValueRows - 1]->setText(QString::fromStdString(m_model.LastStatusText()));
    });
    m_pServiceCheck = new QTimer(this);
    connect(m_pServiceCheck, &QTimer::timeout, this, &CConsoleDlg::CheckService);
    m_pLinkChange = new QTimer(this);
    m_pLinkChange->setSingleShot(true);
    connect(m_pLinkChange, &QTimer::timeout, this, &CConsoleDlg::FullRefresh);
}

bool CConsoleDlg::Initialise() {
    m_pMsg = std::make_unique<CConsoleMsg>(this);
    if (!LinkToService(*m_pMsg, m_options.channel, m_options.hooks)) {
        ReleaseLink();
        return false;
    }
    // The dialogs join the channel only once the console may: a user who
    // cannot reach the service has been told why, once.
    m_pConfig = std::make_unique<CGwConfig>();
    m_pConfig->SetParentWindow(this);
    m_pConfig->SetUpsType(CGwConfig::ConfiguredUpsType());

    m_model.StartUp();
    ShowPictures();
    FullRefresh();
    TranslateWindow(this);
    PlaceLink();
    m_pAge->start(1000);
    m_pServiceCheck->start(kServiceCheckMs);
    return true;
}

void CConsoleDlg::PlaceLink() {
    const int width =
        QFontMetrics(m_pLinkCaption->font()).horizontalAdvance(m_pLinkCaption->text());
    m_pLinkCaption->setGeometry(30, 198, width + 2, 22);
    m_pLink->setGeometry(30 + width + 8, 198, 312 - width, 22);
}

void CConsoleDlg::CheckService() {
    if (m_closing || !m_options.hooks.serviceRuns) {
        return;
    }
    const bool runs = m_options.hooks.serviceRuns();
    const bool wasRunning = m_model.ServiceRunning();
    const CStatusPanelModel::Follow follow = m_model.SetServiceRunning(runs);
    if (follow == CStatusPanelModel::Follow::kNothing) {
        // A service that hangs holds its marker: a second one could not
        // start, so nothing is asked; the panel says it does not answer.
        if (m_model.CheckServiceAnswers() != CStatusPanelModel::Follow::kNothing) {
            WatchLine(kModule, kWatchWarning,
                      "the monitoring service does not answer: its marker is held, but it has "
                      "not beaten for %lld s",
                      CServiceBeatWatch::kSilenceMs / 1000);
            ShowPictures();
            ShowValues();
            repaint();
        }
        return;
    }
    WatchLine(kModule, runs ? kWatchProgress : kWatchWarning,
              runs ? "the monitoring service runs again" : "the monitoring service is not running");
    ShowPictures();
    ShowValues();
    if (follow == CStatusPanelModel::Follow::kFullRefresh) {
        FullRefresh();
        return;
    }
    repaint();
    if (wasRunning && !m_asking && m_options.hooks.ask) {
        // Asked once per stop; the panel's button offers it again.
        m_asking = true;
        const bool start = m_options.hooks.ask(TranslatedConsoleText(kStrStartService));
        m_asking = false;
        if (start && !m_closing && !m_model.ServiceRunning()) {
            StartServiceAgain();
        }
    }
}

void CConsoleDlg::StartServiceAgain() {
    if (m_options.hooks.startService) {
        WatchLine(kModule, kWatchProgress, "starting the monitoring service");
        m_options.hooks.startService();
    }
    CheckService();
}

void CConsoleDlg::ShowPictures() {
    using P = CStatusPanelModel::Picture;
    for (int i = 0; i < 3; ++i) {
        const std::string& file = m_model.File(static_cast<P>(i));
        m_pCaptions[i]->setText(Tr(PictureState(file)));
        // The same picture again would only restart its animation.
        if (file == m_shown[i]) {
            continue;
        }
        m_shown[i] = file;
        CPictureEx* picture = m_pPictures[i];
        picture->Stop();
        picture->UnLoad();
        // A missing picture leaves its place empty, without a message.
        if (picture->Load(Program(file.c_str()))) {
            picture->Draw();
        }
    }
}

void CConsoleDlg::ShowValues() {
    // Values from before a disconnection are shown dimmed: they are the
    // last known, not the UPS's state now.
    const bool stale =
        m_model.CachedConnection() == 1 ||
        m_model.File(CStatusPanelModel::Picture::kConnection) == kPictureDisconnected;
    for (int row = 0; row < kValueRows - 1; ++row) {
        QPalette palette = m_pValues[row]->palette();
        palette.setColor(QPalette::WindowText, stale ? kDimText : kText);
        m_pValues[row]->setPalette(palette);
    }
    m_pValues[0]->setText(QString::fromStdString(m_model.InputText()));
    m_pValues[1]->setText(QString::fromStdString(m_model.OutputText()));
    m_pValues[2]->setText(QString::fromStdString(m_model.LoadText()));
    m_pValues[3]->setText(QString::fromStdString(m_model.BatteryText()));
    m_pValues[4]->setText(QString::fromStdString(m_model.BatteryVoltageText()));
    m_pValues[5]->setText(QString::fromStdString(m_model.TemperatureText()));
    m_pValues[6]->setText(QString::fromStdString(m_model.LastStatusText()));
    const QString conditions = QString::fromStdString(m_model.ConditionsText());
    m_pConditions->setText(QFontMetrics(m_pConditions->font())
                               .elidedText(conditions, Qt::ElideRight, m_pConditions->width()));
    m_pConditions->setToolTip(conditions);
    m_pStartService->setVisible(!m_model.ServiceRunning());
}

void CConsoleDlg::FullRefresh() {
    COvfDataGroup snapshot;
    if (m_pMsg) {
        m_pMsg->GetData(snapshot);
    }
    const bool redraw = m_model.FullRefresh(CSettingsSnapshot(snapshot));
    m_pLink->setText(QString::fromStdString(m_model.LinkLabel()));
    ShowPictures();
    ShowValues();
    if (redraw) {
        repaint();
    }
}

void CConsoleDlg::HandleItem(const COvfData& item) {
    using F = CStatusPanelModel::Follow;
    const bool answered = m_model.ServiceAnswers();
    const F follow = m_model.OnItem(item);
    if (!answered && m_model.ServiceAnswers()) {
        WatchLine(kModule, kWatchProgress, "the monitoring service answers again");
    }
    ShowPictures();
    ShowValues();
    switch (follow) {
        case F::kNothing:
            break;
        case F::kRedraw:
            repaint();
            break;
        case F::kFullRefresh:
            FullRefresh();
            break;
        case F::kRefreshLater:
            m_pLinkChange->start(m_options.linkChangeDelayMs);
            break;
        case F::kQuit:
            CloseForQuit();
            break;
        case F::kOpenManual:
            OpenManual();
            break;
    }
}

void CConsoleDlg::StatusItem(const COvfData& item) {
    m_window.SendMessage(WM_STATUS_ITEM, reinterpret_cast<WPARAM>(&item), 0);
}

void CConsoleDlg::SearchResult(const std::string& address) {
    const QString text = QString::fromStdString(address);
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            if (m_closing) {
                return;
            }
            const QString title = QString::fromUtf8(TranslatedConsoleText(kStrSearchTitle));
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && w->windowTitle() == title) {
                    CWindowMessageEvent result(WM_SEARCH_RESULT, text);
                    QCoreApplication::sendEvent(w, &result);
                }
            }
        },
        Qt::QueuedConnection);
}

void CConsoleDlg::Message(const std::string& text) {
    WatchLine(kModule, kWatchWarning, "%s", text.c_str());
    const QString message = QString::fromStdString(text);
    QMetaObject::invokeMethod(
        this, [this, message] { ShowNote(message); }, Qt::QueuedConnection);
}

void CConsoleDlg::ShowNote(const QString& text) {
    if (m_closing) {
        return;
    }
    // One box per text: a port reported missing again adds no second box.
    for (QMessageBox* open : findChildren<QMessageBox*>()) {
        if (open->isVisible() && open->text() == text) {
            return;
        }
    }
    auto* box = new QMessageBox(QMessageBox::Warning, "Ampwarden", text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void CConsoleDlg::CloseForQuit() {
    m_closing = true;
    std::vector<std::string> names;
    if (m_pConfig) {
        m_pConfig->GetWinName(&names);
    }
    // Nested dialogs first, so that each modal run ends from the inside.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const QString title = QString::fromStdString(*it);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != this && w->isVisible() && w->windowTitle() == title) {
                w->close();
            }
        }
    }
    done(QDialog::Rejected);
    QCoreApplication::exit(0);
}

void CConsoleDlg::OpenManual() {
    const QString manual = Program(kHelpFile);
    OpenInDesktop(manual, [this, manual](int code, const QString& reason) {
        if (code != 0) {
            ShowNote(QString::fromStdString(
                FormatText(TranslatedConsoleText(kStrOpenFailed),
                           {manual.toStdString(),
                            (reason.isEmpty() ? QString::number(code) : reason).toStdString()})));
        }
    });
}

void CConsoleDlg::Command(int id) {
    switch (id) {
        case kCmdSystemSetting:
            m_pConfig->ShowSystemConfigDlg();
            break;
        case kCmdAbout: {
            CAboutDlg about(this);
            about.exec();
            break;
        }
        case kCmdQuit:
            m_closing = true;
            done(QDialog::Rejected);
            break;
        case kCmdWarnReceiver:
            m_pConfig->ShowWarnUserDlg();
            break;
        case kCmdWarnParam:
            m_pConfig->ShowWarnSettingDlg();
            break;
        case kCmdShowDocument: {
            // Asked for, the list shows whatever was shown before; alone the
            // program would keep to its logon rule and often show nothing.
            CProcessLauncher launcher;
            if (launcher.StartAsService({ProgramFile(kShowCaseProgram), "--show"}) < 0) {
                ShowNote(QString::fromStdString(FormatText(
                    TranslatedConsoleText(kStrOpenFailed),
                    {kShowCaseProgram, Tr("The program was not found.").toStdString()})));
            }
            break;
        }
        case kCmdHelp:
            OpenManual();
            break;
        case kCmdHistory:
            m_pConfig->ShowHistoryDlg();
            break;
        case kCmdEventLog:
            m_pConfig->ShowEventDlg();
            break;
        default:
            break;
    }
}

QWidget* CConsoleDlg::CommandButton(int id) const {
    for (const auto& [buttonId, button] : m_buttons) {
        if (buttonId == id) {
            return button;
        }
    }
    return nullptr;
}

CPictureEx* CConsoleDlg::Picture(CStatusPanelModel::Picture picture) const {
    return m_pPictures[static_cast<int>(picture)];
}

QLabel* CConsoleDlg::PictureCaption(CStatusPanelModel::Picture picture) const {
    return m_pCaptions[static_cast<int>(picture)];
}

void CConsoleDlg::Raise() {
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void CConsoleDlg::reject() {
    // Esc never closes the panel; Quit, the service's quit and the window
    // manager's close do.
    if (m_closing) {
        QDialog::reject();
    }
}

void CConsoleDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CConsoleDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_background.isNull()) {
        painter.drawPixmap(rect(), m_background);
    } else {
        painter.fillRect(rect(), QColor(0x12, 0x2b, 0x44));
    }
}

void CConsoleDlg::mousePressEvent(QMouseEvent* event) {
    // The panel has no caption: its body is where it is dragged.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CConsoleDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A rounded window from (2, 2), as the panel was always drawn.
    QRegion rounded;
    const QRect r(2, 2, width() - 2, height() - 2);
    rounded += QRegion(r.adjusted(kCorner / 2, 0, -kCorner / 2, 0));
    rounded += QRegion(r.adjusted(0, kCorner / 2, 0, -kCorner / 2));
    for (QPoint corner : {r.topLeft(), QPoint(r.right() - kCorner + 1, r.top()),
                          QPoint(r.left(), r.bottom() - kCorner + 1),
                          QPoint(r.right() - kCorner + 1, r.bottom() - kCorner + 1)}) {
        rounded += QRegion(QRect(corner, QSize(kCorner, kCorner)), QRegion::Ellipse);
    }
    setMask(rounded);
}
