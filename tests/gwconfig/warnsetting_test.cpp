// Guards the Warn parameter setting dialog's model: seven tabs in order,
// the modem pages leaving each other's port out when entered, pager and GSM
// modem on one port refused before anything is sent, the saving order with
// a refusal (or a group the channel does not take) that stops the chain,
// and the receivers' rows rewritten after the pager, sound and telephone
// pages have sent.
#include <gtest/gtest.h>

#include "dialogtestenv.h"
#include "groupfixture.h"
#include "gwconfig/warnchannels.h"
#include "gwconfig/warnsettingmodel.h"

namespace {

const bool kInstalled = (DialogTestEnvironment::Install(), true);

using gwtest::Snapshot;
using gwtest::Text;

struct Recorder {
    std::vector<COvfDataGroup> sent;
    std::vector<int> rewritten;
    CWarnSettingModel::Sender Send() {
        return [this](const COvfDataGroup& g) {
            sent.push_back(g);
            return true;
        };
    }
    CWarnSettingModel::Rewriter Rewrite() {
        return [this](int channel) { rewritten.push_back(channel); };
    }
    // The closing items of the groups sent, in order.
    std::string Closings() const {
        std::string out;
        for (const COvfDataGroup& g : sent) {
            out += (out.empty() ? "" : " ") + std::to_string(g.GetID(g.GetSize() - 1));
        }
        return out;
    }
};

CWarnSettingModel Model(const char* snapshot, int upsType = 0) {
    WarnSettingFacts facts;
    facts.upsType = upsType;
    facts.serialPorts = {1, 2, 3, 4};
    CWarnSettingModel model(facts);
    model.Load(Snapshot(snapshot));
    return model;
}

TEST(WarnSettingTabs, SevenInTabOrder) {
    ASSERT_EQ(WarnSettingTabs().size(), 7u);
    std::vector<UINT> labels;
    for (WarnTab tab : WarnSettingTabs()) {
        labels.push_back(WarnTabLabel(tab));
    }
    EXPECT_EQ(labels, (std::vector<UINT>{183, 184, 185, 186, 187, 188, 189}));
}

TEST(WarnSettingSave, PagesSaveInTabOrderAndTheirReceiversFollow) {
    CWarnSettingModel model = Model("1025=1 1026=301 1090=0 1092=0 1088=1 1089=1 1376=1");
    Recorder r;
    CWarnSettingModel::Outcome outcome = model.Save(r.Send(), r.Rewrite());
    EXPECT_TRUE(outcome.accepted) << outcome.refusal;
    // The telephone page had nothing to send.
    EXPECT_EQ(r.Closings(), "263 260 265 264 262 261");
    EXPECT_EQ(r.rewritten, (std::vector<int>{kChannelPager, kChannelSound}));

    r = Recorder();
    model.Telephone().enabled = true;
    model.Save(r.Send(), r.Rewrite());
    EXPECT_EQ(r.Closings(), "263 260 265 264 262 266 261");
    EXPECT_EQ(r.rewritten, (std::vector<int>{kChannelPager, kChannelSound, kChannelVoice}));
}

TEST(WarnSettingSave, ARefusalStopsTheChainAfterThePagesBeforeIt) {
    CWarnSettingModel model = Model("1025=1 1026=301 1091=1 1346=\"ups@example.org\"");
    model.Email().sender = "ups@localhost";
    Recorder r;
    CWarnSettingModel::Outcome outcome = model.Save(r.Send(), r.Rewrite());
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.refusedBy, WarnTab::kEmail);
    EXPECT_EQ(outcome.refusal, "Email address error!");
    EXPECT_EQ(r.Closings(), "263 260");
    EXPECT_EQ(r.rewritten, std::vector<int>{kChannelPager});
}

TEST(WarnSettingSave, AGroupTheChannelDoesNotTakeStopsTheChainAndIsNotCalledSaved) {
    CWarnSettingModel model = Model("1025=1 1026=301 1089=1 1376=1");
    Recorder r;
    // The channel takes the pager's and the broadcast's groups, then no more.
    CWarnSettingModel::Outcome outcome = model.Save(
        [&](const COvfDataGroup& g) {
            r.sent.push_back(g);
            return r.sent.size() <= 2;
        },
        r.Rewrite());
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.refusedBy, WarnTab::kEmail);
    EXPECT_EQ(outcome.refusal,
              "The settings of this page could not be handed to the service, so neither it nor "
              "the pages after it were saved. Check that the service runs, then press OK again.");
    EXPECT_EQ(r.Closings(), "263 260 265") << "nothing is tried after the group refused";
    EXPECT_EQ(r.rewritten, std::vector<int>{kChannelPager});
}

TEST(WarnSettingSave, PagerAndGsmModemOnOnePortSendNothing) {
    // Each page was set up while the other's port was elsewhere.
    CWarnSettingModel model = Model("1025=1 1026=301 1090=1 1281=2 1092=1 1350=0 1351=3");
    model.Pager().Ports().Apply(0, 0, 0);
    model.Pager().Ports().Select(2);
    ASSERT_EQ(model.Pager().HeldPort(), 3);
    ASSERT_EQ(model.Sms().HeldPort(), 3);
    Recorder r;
    CWarnSettingModel::Outcome outcome = model.Save(r.Send(), r.Rewrite());
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.refusal, "Communication port has already be used by Pager!");
    EXPECT_TRUE(r.sent.empty());
    EXPECT_TRUE(r.rewritten.empty());

    // With SMS over the internet the modem holds no port.
    model.Sms().mode = CSmsPageModel::kModeInternet;
    r = Recorder();
    EXPECT_TRUE(model.Save(r.Send(), r.Rewrite()).accepted);
}

TEST(WarnSettingPages, EnteringAModemPageLeavesOutTheOtherPagesPortNow) {
    CWarnSettingModel model = Model("1025=3 1026=1 1090=1 1281=2 1092=1 1350=0 1351=3");
    EXPECT_EQ(model.Pager().Ports().Listed(), (std::vector<int>{2, 4}));
    EXPECT_EQ(model.Sms().Ports().Listed(), (std::vector<int>{3, 4}));
    // The user moves the pager modem to COM4, then opens the SMS page.
    model.EnterPage(WarnTab::kPager);
    model.Pager().Ports().Select(1);
    model.EnterPage(WarnTab::kSms);
    EXPECT_EQ(model.Sms().Ports().Listed(), (std::vector<int>{2, 3}));
    EXPECT_EQ(model.Sms().Ports().Chosen(), 3);
    // Pager calls switched off free COM4 for the GSM modem.
    model.Pager().SetEnabled(false);
    model.EnterPage(WarnTab::kSms);
    EXPECT_EQ(model.Sms().Ports().Listed(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(model.Pager().Ports().Listed(), (std::vector<int>{2, 4})) << "the UPS's COM1 never";
}

}  // namespace
