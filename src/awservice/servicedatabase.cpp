// The shared database object.
#include "awservice/servicedatabase.h"

#include "ovdb/dbsettings.h"

int CServiceDatabase::Connect() {
    auto guard = Lock();
    m_pDb = std::make_unique<COvDB>();
    m_connected = ConnectConfigured(*m_pDb) == 1;
    return m_connected ? 1 : 0;
}
