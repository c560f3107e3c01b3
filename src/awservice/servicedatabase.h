// CServiceDatabase: the service's one database object, shared by the
// service's database thread (history rows, the event-name list, the default
// sounds, schedule reloads) and the schedule runner's thread. A COvDB holds the result of its last
// query, so every use, from a statement to the last field read, happens under Lock().
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "contracts/export.h"
#include "ovdb/ovdb.h"

class AW_EXPORT CServiceDatabase {
public:
    CServiceDatabase() : m_pDb(std::make_unique<COvDB>()) {}

    // Connects as the installation's settings say (dbsettings.h); the
    // object is replaced first. 1 on success, 0 on failure.
    int Connect();
    bool IsConnected() const { return m_connected.load(); }

    std::unique_lock<std::recursive_mutex> Lock() {
        return std::unique_lock<std::recursive_mutex>(m_lock);
    }
    // Valid while a lock is held.
    COvDB& Db() { return *m_pDb; }

private:
    std::recursive_mutex m_lock;
    std::unique_ptr<COvDB> m_pDb;
    std::atomic<bool> m_connected{false};
};
