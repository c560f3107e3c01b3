// COvAdoEx: the embedded backend of COvDB. It keeps the design's name (the
// Jet-through-ADO backend) but speaks to an SQLite file: it reads the OLE DB
// connection string, opens the file its "Data Source" names (never creating
// it; '\\' separators read as '/', a relative name is taken in the program
// directory, as the programs have always found the file), translates the
// Jet statements (CJetDialect) and gives every query a static cursor, i.e.
// the whole result is read at Open, so its row count is known and no read
// stays open on the file while the caller walks the rows.
//
// All COvAdoEx objects of a process share one connection, counted by the
// objects that use it and guarded, with every statement, by one process
// lock. The file is shared with other programs: a busy time-out of 10 s,
// synchronous=FULL and the rollback journal (WAL only when the connection
// string asks for it with "Journal Mode=WAL" and the linked SQLite is
// 3.51.3 or newer, which fixes the WAL-reset corruption race).
//
// A file that holds none of the schema's tables (a file of no bytes, an
// SQLite database of something else) is refused at Connect, as every
// statement on it would fail: unless the connection string says
// "Allow Empty=1", as the program that builds the schema into a new file
// does.
//
// Results: 1 success / 0 failure, as COvDB documents. Getters give their
// default (0, empty text, 1973-10-20 00:00:00) when not connected, with no
// current row, for a missing column, or for a value they cannot convert.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "ovdb/jetdialect.h"

struct sqlite3;

class AW_EXPORT COvAdoEx {
public:
    COvAdoEx();
    ~COvAdoEx();
    COvAdoEx(const COvAdoEx&) = delete;
    COvAdoEx& operator=(const COvAdoEx&) = delete;

    int Connect(const char* connectionString);
    int Open(const char* sql);
    int ExecuteSQL(const char* sql);
    int MoveFirst();
    int MoveNext();
    int IsEof();
    int GetRecordCount();
    int GetIntValue(const char* field);
    float GetFloatValue(const char* field);
    // Valid until the next call on this object; a zero byte follows it.
    std::string_view GetStringValue(const char* field);
    SYSTEMTIME GetDateTimeValue(const char* field);

    // How many objects use the process's shared connection (0: none open).
    static int SharedReferenceCount();
    // The busy time-out every connection gets, in milliseconds:
    // kBusyTimeoutMs, unless a test that waits it out sets it shorter for
    // the connections made after (0 or less: the default again).
    static constexpr int kBusyTimeoutMs = 10000;
    static void SetBusyTimeoutMs(int ms);
    static int BusyTimeoutMs();
    // The first SQLite release whose WAL mode is safe with several writers.
    static constexpr int kFirstSafeWalVersion = 3051003;

private:
    enum CellType : std::uint8_t { kNull, kInteger, kReal, kText };
    struct TextRef {
        std::uint32_t offset;  // text and blobs: bytes in m_text
        std::uint32_t length;
    };
    struct Cell {
        union {
            std::int64_t integer;
            double real;
            TextRef text;
        };
        CellType type;
    };

    void DropResult();
    int Column(const char* field) const;
    const Cell* CurrentCell(const char* field) const;
    std::string_view CellText(const Cell& cell) const;

    CJetDialect m_dialect;
    bool m_connected = false;
    bool m_hasResult = false;
    std::vector<std::string> m_columns;
    std::vector<Cell> m_cells;  // row after row
    std::string m_text;         // text of every text cell of the result
    size_t m_rowCount = 0;
    size_t m_row = 0;  // m_rowCount means after the last row
    mutable size_t m_columnHint = 0;
    std::string m_buffer;
};
