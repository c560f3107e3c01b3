// The telephone page's widgets.
#include "gwconfig/telephonepage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "gwconfig/eventfileview.h"
#include "gwconfig/gwconfigstrings.h"
#include "ovcomm/modemlist.h"

std::vector<VoiceModem> CTelephonePage::EnumerateVoiceModems() {
    CModemList list;
    if (int ups = CModemList::ConfiguredUpsSerialPort(); ups > 0) {
        list.SetExcludedPorts({static_cast<UINT>(ups)});
    }
    std::string names[CModemList::kMaxModems];
    int ports[CModemList::kMaxModems] = {};
    list.Enumerate(names, ports);
    std::vector<VoiceModem> modems;
    for (int i = 0; i < list.GetCount(); ++i) {
        modems.push_back({names[i], ports[i]});
    }
    return modems;
}

CTelephonePage::CTelephonePage(CTelephonePageModel& model, std::string folder, ModemSource modems,
                               QWidget* parent)
    : QWidget(parent), m_model(model), m_source(std::move(modems)) {
    m_pEnable = new QCheckBox("Enable telephone warning", this);
    m_pEnable->setObjectName("enable");
    m_pModem = new QComboBox(this);
    m_pModem->setObjectName("modem");
    m_pModem->setMinimumWidth(260);
    m_pModem->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_pFiles = new CEventFileView(m_model.Files(), std::move(folder), this);
    auto* modem = new QHBoxLayout;
    modem->addWidget(new QLabel("Voice Modem:", this));
    modem->addWidget(m_pModem);
    modem->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pEnable);
    layout->addLayout(modem);
    layout->addWidget(new QLabel("Sound Resource:", this));
    layout->addWidget(m_pFiles, 1);
    connect(m_pEnable, &QCheckBox::toggled, this, [this](bool on) {
        m_model.enabled = on;
        Refresh();
    });
    connect(m_pModem, &QComboBox::activated, this, [this](int index) {
        if (m_model.ModemsKnown() && !m_model.Modems().empty()) {
            m_model.Select(index);
        }
    });
    Refresh();
}

void CTelephonePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_model.ModemsKnown()) {
        // Painted first, then probed.
        QTimer::singleShot(0, this, &CTelephonePage::FindModems);
    }
}

void CTelephonePage::FindModems() {
    if (m_model.ModemsKnown() || !m_source) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model.SetModems(m_source());
    QApplication::restoreOverrideCursor();
    Refresh();
}

void CTelephonePage::Refresh() {
    const QSignalBlocker b1(m_pEnable), b2(m_pModem);
    m_pEnable->setChecked(m_model.enabled);
    m_pModem->clear();
    if (!m_model.ModemsKnown()) {
        m_pModem->addItem(QString::fromUtf8(TranslatedConfigText(kStrModemSearching)));
    } else if (m_model.Modems().empty()) {
        m_pModem->addItem(QString::fromUtf8(TranslatedConfigText(kStrNoVoiceModem)));
    } else {
        for (const VoiceModem& modem : m_model.Modems()) {
            m_pModem->addItem(
                QString::fromStdString(modem.name + " (COM" + std::to_string(modem.port) + ")"),
                modem.port);
        }
    }
    m_pModem->setCurrentIndex(m_model.Modems().empty() ? 0 : m_model.Selected());
    m_pModem->setEnabled(m_model.ModemsKnown() && !m_model.Modems().empty());
    m_pFiles->Refresh(m_model.ListEnabled());
}
