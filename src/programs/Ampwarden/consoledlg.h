// CConsoleDlg: the console's main window, a caption-less panel: the
// connection, battery and mains pictures, the link label, the live values
// and the commands (System Setting, Warning Receiver, Warning Param Setting,
// Show Document, Help, History; Event Log, About and Quit). Its member of
// the channel hands each status item to the window's thread (WM_STATUS_ITEM)
// and waits until it is shown.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "consolemsg.h"
#include "contracts/channels.h"
#include "ovwnd/ovmsgwindow.h"
#include "servicelink.h"
#include "statuspanelmodel.h"

class CBitmapButton;
class CGwConfig;
class CPictureEx;
class QLabel;
class QPushButton;
class QTimer;

inline constexpr UINT WM_STATUS_ITEM = 2026;

class CConsoleDlg : public QDialog, public IConsoleTarget {
    Q_OBJECT
public:
    struct Options {
        std::string channel = kMainChannelName;
        ServiceLinkHooks hooks;        // default: the real console's
        int linkChangeDelayMs = 1500;  // the service re-opens its link meanwhile
    };

    CConsoleDlg();
    explicit CConsoleDlg(Options options);
    // Input, output, load, battery, battery voltage, temperature, last status.
    static constexpr int kValueRows = 7;
    ~CConsoleDlg() override;

    // The main window's start: the service link, the dialogs, the panel's
    // first refresh. false when the program must end.
    bool Initialise();

    // Brings the window forward (a second console's request).
    void Raise();

    // The panel's controls, for tests and screenshots.
    CPictureEx* Picture(CStatusPanelModel::Picture picture) const;
    QLabel* PictureCaption(CStatusPanelModel::Picture picture) const;
    QLabel* LinkLabel() const { return m_pLink; }
    QLabel* ConditionsLabel() const { return m_pConditions; }
    QPushButton* StartServiceButton() const { return m_pStartService; }
    QLabel* ValueLabel(int row) const { return m_pValues[row]; }
    QWidget* CommandButton(int id) const;
    const CStatusPanelModel& Model() const { return m_model; }
    CGwConfig* Config() const { return m_pConfig.get(); }
    CConsoleMsg* Member() const { return m_pMsg.get(); }

    // The commands by their button identifiers.
    void Command(int id);

    void reject() override;

    // IConsoleTarget, on the engine's thread.
    void StatusItem(const COvfData& item) override;
    void SearchResult(const std::string& address) override;
    void Message(const std::string& text) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    void FullRefresh();
    void ShowPictures();
    void ShowValues();
    void HandleItem(const COvfData& item);
    void CloseForQuit();
    void OpenManual();
    void ShowNote(const QString& text);
    void ReleaseLink();
    // The service's marker, once a second: a service that died shows as
    // disconnected, and the user is asked once whether to start it.
    void CheckService();
    void StartServiceAgain();
    // "Link:" and the link side by side, as wide as the language has them.
    void PlaceLink();

    Options m_options;
    COvMsgWindow m_window;
    std::unique_ptr<CConsoleMsg> m_pMsg;
    std::unique_ptr<CGwConfig> m_pConfig;
    CStatusPanelModel m_model;
    std::string m_shown[3];
    bool m_closing = false;
    bool m_released = false;
    QPixmap m_background;
    CPictureEx* m_pPictures[3] = {};
    QLabel* m_pCaptions[3] = {};
    QLabel* m_pLink = nullptr;
    QLabel* m_pLinkCaption = nullptr;
    QLabel* m_pConditions = nullptr;
    QPushButton* m_pStartService = nullptr;
    QTimer* m_pServiceCheck = nullptr;
    bool m_asking = false;
    int m_smallButtonsLeft = 0;  // where the title bar's buttons begin
    QLabel* m_pValues[kValueRows] = {};
    QTimer* m_pAge = nullptr;
    QTimer* m_pLinkChange = nullptr;
    std::vector<std::pair<int, QWidget*>> m_buttons;
};
