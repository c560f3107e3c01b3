// The viewer's rows for the table view.
#include "gwconfig/eventlogtable.h"

#include "gwconfig/eventlogmodel.h"
#include "gwconfig/gwconfigstrings.h"

CEventLogTable::CEventLogTable(CEventLogModel& model, QObject* parent)
    : QAbstractTableModel(parent), m_model(model) {}

void CEventLogTable::Reload() {
    beginResetModel();
    m_shown = static_cast<int>(m_model.Rows().size());
    endResetModel();
}

int CEventLogTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shown;
}

int CEventLogTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant CEventLogTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown) {
        return {};
    }
    const EventLogRow& row = m_model.Rows()[static_cast<std::size_t>(index.row())];
    if (role == Qt::UserRole) {
        return row.id;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (index.column()) {
        case 0:
            return QString::fromStdString(row.time);
        case 1:
            return QString::fromStdString(row.level);
        case 2:
            return QString::fromStdString(row.name);
        case 3:
            return QString::fromStdString(row.ip);
        default:
            return QString::fromStdString(row.memo);
    }
}

QVariant CEventLogTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    static const UINT ids[] = {kStrColTime, kStrColLevel, kStrColName, kStrColIpAddress,
                               kStrColMemo};
    return section >= 0 && section < 5 ? QString::fromUtf8(TranslatedConfigText(ids[section]))
                                       : QVariant();
}

bool CEventLogTable::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_model.HasMore();
}

void CEventLogTable::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !m_model.FetchMore()) {
        return;
    }
    const int now = static_cast<int>(m_model.Rows().size());
    if (now > m_shown) {
        beginInsertRows(QModelIndex(), m_shown, now - 1);
        m_shown = now;
        endInsertRows();
    }
}
