// CCountedSendControls: the controls that the pages of a channel which sends
// each warning a number of times share (the broadcast and sound pages): the
// switch that turns the channel on, the count as typed, and "Send test"
// with the runner that sends the test off the GUI thread. The page lays
// them out around its own widgets and binds them to its model, which has
// Enabled(), SetEnabled(bool), the count as typed (times), TestEnabled()
// and TestTimes(message).
#pragma once

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QString>
#include <concepts>
#include <functional>
#include <optional>
#include <string>

#include "contracts/export.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/sendtestrunner.h"

template <typename Model>
concept CountedSendModel = requires(Model& model, const Model& shown, std::string* message) {
    { shown.Enabled() } -> std::same_as<bool>;
    model.SetEnabled(true);
    { model.times } -> std::convertible_to<std::string>;
    { shown.TestEnabled() } -> std::same_as<bool>;
    { shown.TestTimes(message) } -> std::same_as<std::optional<int>>;
};

class AW_EXPORT CCountedSendControls {
public:
    // The widgets are the page's children: "enable", "times", "sendTest".
    CCountedSendControls(QWidget* page, const QString& switchText, const QString& countLabel);

    QCheckBox* Switch() const { return m_pSwitch; }
    CSendTestRunner* Runner() const { return m_pRunner; }
    // The label and the count, left.
    QHBoxLayout* CountRow() const;
    // The button, right. It is made here, once, after the page's own
    // widgets, so that Tab reaches them in the order they are shown; Bind
    // and Show come after.
    QHBoxLayout* TestRow();

    // The switch and the count write into the model; the switch and the end
    // of a test refresh the page; the button runs sendTest.
    template <CountedSendModel Model>
    void Bind(Model& model, std::function<void()> refresh, std::function<void()> sendTest) {
        QObject::connect(m_pSwitch, &QCheckBox::toggled, m_pPage, [&model, refresh](bool on) {
            model.SetEnabled(on);
            refresh();
        });
        QObject::connect(m_pCount, &QLineEdit::textEdited, m_pPage,
                         [&model](const QString& text) { model.times = text.toStdString(); });
        QObject::connect(m_pTest, &QPushButton::clicked, m_pPage, std::move(sendTest));
        QObject::connect(m_pRunner, &CSendTestRunner::finished, m_pPage, std::move(refresh));
    }

    // Shows the model; the count is enabled by countEnabled, the button by
    // the model while no test runs.
    template <CountedSendModel Model>
    void Show(const Model& model, bool countEnabled) {
        const QSignalBlocker block(m_pSwitch);
        m_pSwitch->setChecked(model.Enabled());
        m_pCount->setText(QString::fromStdString(model.times));
        m_pCount->setEnabled(countEnabled);
        m_pTest->setEnabled(model.TestEnabled() && !m_pRunner->Running());
    }

    // Starts the test that send(count) makes, for the count the model
    // reads (unless one runs); false when the count is none, which a
    // warning has told.
    template <CountedSendModel Model>
    bool SendTest(const Model& model, const QString& channel,
                  const std::function<std::function<SendTestResult()>(int)>& send) {
        std::string message;
        const std::optional<int> times = model.TestTimes(&message);
        if (!times) {
            ShowConfigMessage(m_pPage, QString::fromStdString(message),
                              ConfigMessageKind::kWarning);
            return false;
        }
        m_pRunner->Start(channel, send(*times));
        return true;
    }

private:
    QWidget* m_pPage;
    QString m_countLabel;
    QCheckBox* m_pSwitch;
    QLineEdit* m_pCount;
    QPushButton* m_pTest = nullptr;
    CSendTestRunner* m_pRunner;
};
