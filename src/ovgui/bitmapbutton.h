// CBitmapButton: a push button drawn as a picture with its caption below
// it, one key colour of the picture made transparent, and a highlight while
// the pointer is over it; drawn without a background of its own, so that
// it sits on the window's picture (the console's panel buttons).
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

#include "contracts/export.h"

class AW_EXPORT CBitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CBitmapButton(QWidget* parent = nullptr);

    // The picture, with every pixel of keyColour made transparent. false
    // when the file cannot be read (the button then shows its caption only).
    bool LoadBitmap(const QString& file, QColor keyColour = Qt::white);
    void SetBitmap(const QPixmap& pixmap, QColor keyColour = Qt::white);
    void SetTextColour(QColor colour) {
        m_textColour = colour;
        update();
    }

    const QPixmap& Bitmap() const { return m_pixmap; }
    bool IsHovered() const { return m_hovered; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_pixmap;
    QColor m_textColour;
    bool m_hovered = false;
};
