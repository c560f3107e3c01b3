// Guards how the schema and catalogue scripts are cut into statements (a ';'
// or "--" in quotes is text, comments and empty statements go, the server
// gets its own spelling and UTF-8 tables) and which statements bring a
// database in use up to them: the schema's, and only the catalogue rows of
// tables with a key of their own, as inserts that keep what is there.
#include "ovdb/sqlscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovdb/schemaupgrade.h"

namespace {

using Statements = std::vector<std::string>;

struct SplitCase {
    const char* name;
    const char* script;
    Statements sqlite;
    Statements mariaDb;  // empty: as for SQLite
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, CutsAtEachSemicolonOutsideQuotes) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitSqlScript(c.script, SqlDialect::kSqlite), c.sqlite);
    EXPECT_EQ(SplitSqlScript(c.script, SqlDialect::kMariaDb),
              c.mariaDb.empty() ? c.sqlite : c.mariaDb);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, SplitTest,
    ::testing::Values(
        SplitCase{"TwoStatements", "select 1;\nselect 2;\n", {"select 1", "select 2"}, {}},
        SplitCase{"LastWithoutSemicolon", "select 1;select 2", {"select 1", "select 2"}, {}},
        SplitCase{"EmptyStatementsAndBlanksGo", " ;;\n\t; select 1 ;\r\n;", {"select 1"}, {}},
        SplitCase{"SemicolonInSingleQuotesIsText",
                  "insert into t values('a;b');select 2",
                  {"insert into t values('a;b')", "select 2"},
                  {}},
        SplitCase{"SemicolonInDoubleQuotesIsText",
                  "insert into t values(\"a;b\")",
                  {"insert into t values(\"a;b\")"},
                  {}},
        SplitCase{"DoubledQuoteStaysInside",
                  "insert into t values('it''s; fine');",
                  {"insert into t values('it''s; fine')"},
                  {}},
        SplitCase{"OtherQuoteInsideIsText",
                  "insert into t values('say \"hi;\"');",
                  {"insert into t values('say \"hi;\"')"},
                  {}},
        SplitCase{"CommentsGoWithTheirSemicolons",
                  "-- heading; with a semicolon\nselect 1; -- trailing; too\nselect 2 -- end",
                  {"select 1", "select 2"},
                  {}},
        SplitCase{"ACommentAloneIsNoStatement", "select 1;\n-- only this\n;", {"select 1"}, {}},
        SplitCase{"CommentInsideAStatementBecomesALineBreak",
                  "create table t (a INTEGER, -- the key; kept\n b TEXT);",
                  {"create table t (a INTEGER, \n b TEXT)"},
                  {"create table t (a INTEGER, \n b TEXT) DEFAULT CHARSET=utf8mb4"}},
        SplitCase{"DashesInQuotesAreNoComment",
                  "insert into t values('a -- b');",
                  {"insert into t values('a -- b')"},
                  {}},
        SplitCase{"ServerSpellsAutoIncrementItsWayOutsideQuotesOnly",
                  "CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY AUTOINCREMENT);"
                  "insert into t values('AUTOINCREMENT');",
                  {"CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY AUTOINCREMENT)",
                   "insert into t values('AUTOINCREMENT')"},
                  {"CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY AUTO_INCREMENT) "
                   "DEFAULT CHARSET=utf8mb4",
                   "insert into t values('AUTOINCREMENT')"}},
        SplitCase{"EveryTableOnTheServerIsUtf8WhateverTheCase",
                  "create table t (a TEXT); CREATE INDEX i ON t (a);",
                  {"create table t (a TEXT)", "CREATE INDEX i ON t (a)"},
                  {"create table t (a TEXT) DEFAULT CHARSET=utf8mb4", "CREATE INDEX i ON t (a)"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

struct UpgradeCase {
    const char* name;
    const char* catalogue;
    Statements added;  // after the schema's own statements
};

// A keyed table, one whose key the database numbers, and one without a key.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS T_Type (\n  t_id INTEGER PRIMARY KEY,\n  t_desc TEXT\n);\n"
    "create table if not exists t_log (l_id integer primary key autoincrement, l_text TEXT);\n"
    "CREATE TABLE IF NOT EXISTS T_Plain (p_text TEXT);\n"
    "CREATE INDEX IF NOT EXISTS IX_Log ON t_log (l_text);\n";

class UpgradeTest : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(UpgradeTest, AddsTheSchemaAndOnlyTheRowsOfKeyedTablesThatNameTheirKey) {
    Statements expected = SplitSqlScript(kSchema, SqlDialect::kSqlite);
    ASSERT_EQ(expected.size(), 4u);
    expected.insert(expected.end(), GetParam().added.begin(), GetParam().added.end());
    EXPECT_EQ(SchemaUpgradeStatements(kSchema, GetParam().catalogue), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogues, UpgradeTest,
    ::testing::Values(
        UpgradeCase{"KeyedRowsKeepWhatIsThere",
                    "INSERT INTO T_Type (t_id, t_desc) VALUES (1, 'one');\n"
                    "  insert into t_type(T_ID,t_desc) values(2,'two; too')",
                    {"INSERT OR IGNORE INTO T_Type (t_id, t_desc) VALUES (1, 'one')",
                     "INSERT OR IGNORE into t_type(T_ID,t_desc) values(2,'two; too')"}},
        UpgradeCase{"RowsThatDoNotNameTheKeyAreLeftOut",
                    "INSERT INTO T_Type (t_desc) VALUES ('unnumbered');",
                    {}},
        UpgradeCase{"RowsTheDatabaseNumbersAreLeftOut",
                    "INSERT INTO t_log (l_id, l_text) VALUES (1, 'x');",
                    {}},
        UpgradeCase{"RowsOfTablesWithoutKeyAndOtherStatementsAreLeftOut",
                    "INSERT INTO T_Plain (p_text) VALUES ('x');\n"
                    "UPDATE T_Type SET t_desc = 'changed';\n"
                    "INSERT INTO T_Unknown (t_id) VALUES (1);",
                    {}}),
    [](const ::testing::TestParamInfo<UpgradeCase>& info) { return info.param.name; });

}  // namespace
