// The program's pictures.
#include "ovgui/programicons.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include "ovapi/processpath.h"

namespace {

bool SvgReadable() {
    return QImageReader::supportedImageFormats().contains("svg");
}

QString Candidate(const QString& name, const char* extension) {
    const QString file = QString::fromStdString(ProgramDirectory()) + "icons/" + name + extension;
    return QFileInfo(file).isReadable() ? file : QString();
}

}  // namespace

QString ProgramIconFile(const QString& name) {
    if (SvgReadable()) {
        if (QString svg = Candidate(name, ".svg"); !svg.isEmpty()) {
            return svg;
        }
    }
    return Candidate(name, ".png");
}

QIcon LoadProgramIcon(const QString& name, QColor fallback) {
    const QString file = ProgramIconFile(name);
    if (!file.isEmpty()) {
        QIcon icon(file);
        if (!icon.pixmap(32).isNull()) {
            return icon;
        }
    }
    QPixmap disc(64, 64);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fallback.darker(160), 4));
    painter.setBrush(fallback);
    painter.drawEllipse(4, 4, 56, 56);
    return QIcon(disc);
}

QIcon ProductIcon() {
    const QString dir = QString::fromStdString(ProgramDirectory()) + "icons/";
    QIcon icon = QIcon::fromTheme("ampwarden", QIcon(dir + "ampwarden.svg"));
    if (icon.isNull() || icon.pixmap(32).isNull()) {
        icon = QIcon(dir + "ampwarden-64.png");
    }
    return icon;
}
