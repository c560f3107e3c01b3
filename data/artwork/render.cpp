// Renders the shipped artwork at build time: each tray icon's SVG to a PNG
// beside it (for desktops whose Qt lacks the SVG plugins), and the About
// box's animated logo.gif from its SVG frames.
//
//   awartwork png <in.svg> <out.png> <size>|<width>x<height>
//   awartwork gif <out.gif> <delay-centiseconds> <frame.svg>...
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

QImage Render(const char* svg, int width, int height) {
    QSvgRenderer renderer(QString::fromLocal8Bit(svg));
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    if (!renderer.isValid()) {
        return QImage();
    }
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

void Put16(std::vector<unsigned char>& out, int v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

// Index 0 is transparent; the rest a 6x6x6 colour cube.
unsigned char IndexOf(QRgb pixel) {
    if (qAlpha(pixel) < 128) {
        return 0;
    }
    auto level = [](int c) { return (c * 5 + 127) / 255; };
    return static_cast<unsigned char>(1 + level(qRed(pixel)) * 36 + level(qGreen(pixel)) * 6 +
                                      level(qBlue(pixel)));
}

// One frame's pixels as 9-bit LZW codes that never grow the table: a clear
// code before every 254 literals keeps the code width fixed, which every
// decoder reads and no encoder table is needed.
void PutPixels(std::vector<unsigned char>& out, const QImage& image) {
    std::vector<unsigned char> codes;
    unsigned long bits = 0;
    int count = 0;
    auto putCode = [&](int code) {
        bits |= static_cast<unsigned long>(code) << count;
        count += 9;
        while (count >= 8) {
            codes.push_back(static_cast<unsigned char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    int run = 0;
    putCode(256);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (run == 254) {
                putCode(256);
                run = 0;
            }
            putCode(IndexOf(image.pixel(x, y)));
            ++run;
        }
    }
    putCode(257);
    if (count > 0) {
        codes.push_back(static_cast<unsigned char>(bits & 0xFF));
    }
    out.push_back(8);  // minimum code size
    for (size_t i = 0; i < codes.size(); i += 255) {
        size_t n = std::min<size_t>(255, codes.size() - i);
        out.push_back(static_cast<unsigned char>(n));
        out.insert(out.end(), codes.begin() + static_cast<long>(i),
                   codes.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
}

int WriteGif(const char* file, int delay, const std::vector<QImage>& frames) {
    const int w = frames.front().width();
    const int h = frames.front().height();
    std::vector<unsigned char> out = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(out, w);
    Put16(out, h);
    out.push_back(0xF7);  // global table of 256 colours
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < 256; ++i) {
        int c = i - 1;
        bool cube = i >= 1 && i <= 216;
        out.push_back(cube ? static_cast<unsigned char>((c / 36) * 51) : 255);
        out.push_back(cube ? static_cast<unsigned char>(((c / 6) % 6) * 51) : 255);
        out.push_back(cube ? static_cast<unsigned char>((c % 6) * 51) : 255);
    }
    const unsigned char loop[] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                  'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
    out.insert(out.end(), std::begin(loop), std::end(loop));
    for (const QImage& frame : frames) {
        out.insert(out.end(), {0x21, 0xF9, 0x04, 0x09});  // restore background, transparent
        Put16(out, delay);
        out.push_back(0);  // transparent index
        out.push_back(0);
        out.push_back(0x2C);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, w);
        Put16(out, h);
        out.push_back(0);
        PutPixels(out, frame);
    }
    out.push_back(0x3B);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "png" && argc == 5) {
        // A square size, or a width and height ("540x400").
        const char* size = argv[4];
        const char* x = std::strchr(size, 'x');
        const int width = std::atoi(size);
        const int height = x != nullptr ? std::atoi(x + 1) : width;
        QImage image = Render(argv[2], width, height);
        return !image.isNull() && image.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
    }
    if (mode == "gif" && argc >= 5) {
        std::vector<QImage> frames;
        for (int i = 4; i < argc; ++i) {
            QImage image = Render(argv[i], 96, 96);
            if (image.isNull()) {
                std::fprintf(stderr, "awartwork: cannot render %s\n", argv[i]);
                return 1;
            }
            frames.push_back(image);
        }
        return WriteGif(argv[2], std::atoi(argv[3]), frames);
    }
    std::fprintf(stderr, "usage: awartwork png IN OUT SIZE|WxH | gif OUT DELAY FRAME...\n");
    return 2;
}
