// The picture button.
#include "ovgui/bitmapbutton.h"

#include <QBitmap>
#include <QEnterEvent>
#include <QPainter>

namespace {

constexpr int kGap = 4;

}  // namespace

CBitmapButton::CBitmapButton(QWidget* parent)
    : QAbstractButton(parent), m_textColour(palette().color(QPalette::ButtonText)) {
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

bool CBitmapButton::LoadBitmap(const QString& file, QColor keyColour) {
    QPixmap pixmap(file);
    if (pixmap.isNull()) {
        return false;
    }
    SetBitmap(pixmap, keyColour);
    return true;
}

void CBitmapButton::SetBitmap(const QPixmap& pixmap, QColor keyColour) {
    m_pixmap = pixmap;
    if (!m_pixmap.isNull()) {
        m_pixmap.setMask(m_pixmap.createMaskFromColor(keyColour, Qt::MaskInColor));
    }
    updateGeometry();
    update();
}

QSize CBitmapButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const QSize textSize = text().isEmpty() ? QSize() : metrics.size(0, text());
    const QSize picture = m_pixmap.isNull() ? QSize() : m_pixmap.deviceIndependentSize().toSize();
    const int gap = text().isEmpty() || m_pixmap.isNull() ? 0 : kGap;
    return QSize(std::max(picture.width(), textSize.width()) + 2 * kGap,
                 picture.height() + gap + textSize.height() + 2 * kGap);
}

void CBitmapButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect().adjusted(1, 1, -1, -1);
    if (m_hovered || isDown() || hasFocus()) {
        QColor light = palette().color(QPalette::Highlight);
        light.setAlpha(isDown() ? 110 : 60);
        painter.setPen(Qt::NoPen);
        painter.setBrush(light);
        painter.drawRoundedRect(area, 4, 4);
    }
    int y = kGap;
    if (!m_pixmap.isNull()) {
        const QSize size = m_pixmap.deviceIndependentSize().toSize();
        painter.drawPixmap((width() - size.width()) / 2, y + (isDown() ? 1 : 0), m_pixmap);
        y += size.height() + kGap;
    }
    if (!text().isEmpty()) {
        painter.setPen(isEnabled() ? m_textColour
                                   : palette().color(QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(QRect(0, y, width(), height() - y),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, text());
    }
}

void CBitmapButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CBitmapButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
