// CEventLogTable: the viewer's rows for a QTableView: the five columns of
// the model's rows, fetched a page at a time as the view scrolls down.
#pragma once

#include <QAbstractTableModel>

#include "contracts/export.h"

class CEventLogModel;

class AW_EXPORT CEventLogTable : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CEventLogTable(CEventLogModel& model, QObject* parent = nullptr);

    // The model was queried anew (or deleted from): show its rows.
    void Reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    CEventLogModel& m_model;
    int m_shown = 0;
};
