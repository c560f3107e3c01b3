// The list windows.
#include "awsevui/warnlistdlg.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "awsevui/agentstrings.h"
#include "gwwarn/gwwarnstrings.h"
#include "ovtranslate/translatewidgets.h"

namespace {

QIcon LevelIcon(const QStyle* style, const std::string& type) {
    if (type == TranslatedWarnText(kStrLevelInformation)) {
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    }
    if (type == TranslatedWarnText(kStrLevelWarning)) {
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    }
    return style->standardIcon(QStyle::SP_MessageBoxCritical);
}

}  // namespace

CWarnListDlg::CWarnListDlg(Kind kind, std::function<void()> clearAll, std::function<void()> closed,
                           QMenu* menu, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_clearAll(std::move(clearAll)), m_closed(std::move(closed)) {
    const bool popup = kind == Kind::kPopup;
    setObjectName(popup ? QStringLiteral("PopupDlg") : QStringLiteral("WarnLogDlg"));
    setWindowTitle(QString::fromUtf8(AgentText(popup ? kStrAgentPopupTitle : kStrAgentLogTitle)));
    auto* layout = new QVBoxLayout(this);
    m_pList = new QTreeWidget();
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setAlternatingRowColors(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setStyleSheet(
        QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight); "
                       "border-bottom: 1px solid palette(midlight); }"));
    const std::vector<UINT>& columns =
        popup ? CWarnListModel::PopupColumns() : CWarnListModel::WarningLogColumns();
    QStringList headers;
    for (UINT id : columns) {
        headers << QString::fromUtf8(TranslatedWarnText(id));
    }
    m_pList->setHeaderLabels(headers);
    // Columns wide enough for their usual content in this font and
    // language, so that no level name, date or time is cut.
    const QFontMetrics metrics(m_pList->font());
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize) + 8;
    const QString samples[] = {
        QString::fromUtf8(TranslatedWarnText(kStrLevelInformation)),
        QStringLiteral("0000"),
        QStringLiteral("2026-12-31"),
        QStringLiteral("23:59:59"),
        QStringLiteral("User:administrator"),
        QStringLiteral("Mains power failed: the UPS is on battery"),
        QStringLiteral("Window Information Send success"),
    };
    int total = 0;
    for (int i = 0; i < headers.size(); ++i) {
        const int width =
            std::max(metrics.horizontalAdvance(samples[i]), metrics.horizontalAdvance(headers[i])) +
            (i == 0 ? icon : 0) + 18;
        m_pList->header()->resizeSection(i, width);
        total += width;
    }
    m_pList->header()->setStretchLastSection(true);
    layout->addWidget(m_pList);

    auto* buttons = new QHBoxLayout();
    if (menu != nullptr) {
        auto* menuButton = new QPushButton(QString::fromUtf8(AgentText(kStrAgentMenuButton)));
        menuButton->setMenu(menu);
        buttons->addWidget(menuButton);
    }
    buttons->addStretch(1);
    m_pClear = new QPushButton(QString::fromUtf8(AgentText(kStrAgentClearAll)));
    auto* close = new QPushButton(QString::fromUtf8(AgentText(kStrAgentClose)));
    buttons->addWidget(m_pClear);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_pClear, &QPushButton::clicked, this, [this] {
        if (m_clearAll) {
            m_clearAll();
        }
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // The whole row in view where the screen allows it.
    QSize size(total + 40, 22 * metrics.height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
    }
    resize(size);
    TranslateWindow(this);
}

void CWarnListDlg::SetRows(const std::vector<WarnListRow>& rows) {
    m_pList->clear();
    QList<QTreeWidgetItem*> items;
    for (const WarnListRow& row : rows) {
        QStringList texts{QString::fromStdString(row.type), QString::fromStdString(row.number),
                          QString::fromStdString(row.date), QString::fromStdString(row.time),
                          QString::fromStdString(row.from), QString::fromStdString(row.text)};
        if (m_kind == Kind::kWarningLog) {
            texts << QString::fromStdString(row.status);
        }
        auto* item = new QTreeWidgetItem(texts);
        item->setIcon(0, LevelIcon(style(), row.type));
        items << item;
    }
    m_pList->addTopLevelItems(items);
}

void CWarnListDlg::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        m_closed();
    }
    QDialog::closeEvent(event);
}
