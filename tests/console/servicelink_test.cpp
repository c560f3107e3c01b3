// Guards the console's link to the service: a running service (its marker
// held) is linked without a question; an absent one is offered, declined
// (the console ends) or started, the receiver ignoring the channel while it
// starts; a start that does not come up within its time is reported with
// the console's "Service Start fail" message; the agent is started only
// when its marker is absent; and a user who may not use the channel gets
// that one message and joins nothing.
#include "servicelink.h"

#include <gtest/gtest.h>

#include "consolefixture.h"
#include "consolemsg.h"
#include "contracts/channels.h"
#include "ovapi/runmarker.h"

namespace {

class NoTarget : public IConsoleTarget {
public:
    void StatusItem(const COvfData&) override {}
    void SearchResult(const std::string&) override {}
    void Message(const std::string&) override {}
};

class ServiceLinkTest : public ::testing::Test {
protected:
    ServiceLinkTest() {
        hooks.ask = [this](const std::string& q) {
            said.push_back("ask " + q);
            enabledWhileAsked = member.Enabled();
            return answer;
        };
        hooks.error = [this](const std::string& t, const std::string& c) {
            said.push_back("error " + c + ": " + t);
        };
        hooks.startService = [this] {
            said.push_back("start service");
            if (serviceComesUp) {
                service.Create(kServiceMarker);
            }
        };
        hooks.serviceRuns = [] { return CRunMarker::Exists(kServiceMarker); };
        hooks.wait = [this](int ms) { waited += ms; };
        hooks.agentRuns = [] {
            return CRunMarker::Exists(CRunMarker::SessionName(kAgentMarker).c_str());
        };
        hooks.startAgent = [this] { said.push_back("start agent"); };
        hooks.accessProblem = [this] { return problem; };
    }

    consoletest::ConsoleHome home;
    NoTarget target;
    CConsoleMsg member{&target};
    ServiceLinkHooks hooks;
    CRunMarker service;
    std::vector<std::string> said;
    bool answer = true;
    bool serviceComesUp = true;
    bool enabledWhileAsked = true;
    int waited = 0;
    std::string problem;
};

TEST_F(ServiceLinkTest, ARunningServiceIsLinkedWithoutAQuestion) {
    ASSERT_EQ(service.Create(kServiceMarker), 1);
    EXPECT_TRUE(LinkToService(member, kMainChannelName, hooks));
    EXPECT_EQ(said, (std::vector<std::string>{"start agent"}));
    EXPECT_TRUE(member.Enabled());
}

TEST_F(ServiceLinkTest, TheAgentIsStartedOnlyWhenItsMarkerIsAbsent) {
    ASSERT_EQ(service.Create(kServiceMarker), 1);
    CRunMarker agent;
    ASSERT_EQ(agent.Create(CRunMarker::SessionName(kAgentMarker).c_str()), 1);
    EXPECT_TRUE(LinkToService(member, kMainChannelName, hooks));
    EXPECT_TRUE(said.empty());
}

TEST_F(ServiceLinkTest, AnAbsentServiceIsOfferedAndStarted) {
    EXPECT_TRUE(LinkToService(member, kMainChannelName, hooks));
    EXPECT_EQ(said, (std::vector<std::string>{"ask The service is not running, start it?",
                                              "start service", "start agent"}));
    EXPECT_FALSE(enabledWhileAsked);
    EXPECT_TRUE(member.Enabled());
}

TEST_F(ServiceLinkTest, DecliningTheStartEndsTheConsole) {
    answer = false;
    EXPECT_FALSE(LinkToService(member, kMainChannelName, hooks));
    EXPECT_EQ(said, (std::vector<std::string>{"ask The service is not running, start it?"}));
}

TEST_F(ServiceLinkTest, AServiceThatDoesNotComeUpIsReported) {
    serviceComesUp = false;
    EXPECT_FALSE(LinkToService(member, kMainChannelName, hooks));
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[2], "error Error: Service Start fail, program will be closed !");
    EXPECT_GE(waited, kServiceStartMs);
}

TEST_F(ServiceLinkTest, AnAccountOutsideTheChannelGetsOneMessageAndJoinsNothing) {
    problem = "not in the group";
    EXPECT_FALSE(LinkToService(member, kMainChannelName, hooks));
    EXPECT_EQ(said, (std::vector<std::string>{"error Error: not in the group"}));
    COvfDataGroup stored;
    EXPECT_EQ(member.GetData(stored), 0);  // never joined
}

}  // namespace
