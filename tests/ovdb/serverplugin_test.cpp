// Guards where the server backend's client comes from: the MariaDB client
// library, and the TLS stack it brings, are loaded by a program's first
// connection to a server (the plugin beside the libraries), never by one
// that records into the embedded file, and a refused connection through the
// plugin still fails cleanly with the client's reason.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ovdb/dbtestenv.h"
#include "ovdb/ovdb.h"
#include "support/tempdir.h"

namespace {

bool Mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(library) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(ServerPlugin, OnlyAConnectionToAServerLoadsTheClientLibrary) {
    TempDir dir{"ovdbplugin"};
    WriteText(dir.file("events.mdb"), "");
    {
        COvDB db;
        ASSERT_EQ(db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                              dir.file("events.mdb") + ";Allow Empty=1")
                                 .c_str()),
                  1);
        for (const std::string& table : TestSchema(Backend::kSqlite)) {
            ASSERT_NE(db.ExecuteSQL(table.c_str()), 0) << table;
        }
        ASSERT_NE(db.ExecuteSQL("insert into T_Event(et_id) values(1058)"), 0);
        ASSERT_EQ(db.Open("select et_id from T_Event"), 1);
        EXPECT_EQ(db.GetIntValue("et_id"), 1058);
    }
    EXPECT_FALSE(Mapped("libOvDBMySql.so"));
    EXPECT_FALSE(Mapped("libmariadb"));
    EXPECT_FALSE(Mapped("libssl"));

    // Nothing listens on port 1 of loopback: the plugin is loaded, and the
    // client's refusal is the connection's failure.
    COvDB server;
    LogCapture log;
    EXPECT_EQ(server.Connect("ampwarden", "127.0.0.1:1", "nobody", "none"), 0);
    EXPECT_EQ(server.Open("select * from T_Event"), 0);
    std::string text = log.Text();
    EXPECT_NE(text.find("connect database fail!"), std::string::npos) << text;
    EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << "the client's reason: " << text;
    EXPECT_TRUE(Mapped("libOvDBMySql.so"));
    EXPECT_TRUE(Mapped("libmariadb"));
}

}  // namespace
