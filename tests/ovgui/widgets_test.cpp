// Guards the shared widgets offscreen: which link targets are opened (web
// and mail only, a scheme added where missing), the picture control on
// good, missing and foreign files, the picture button's key colour, and the
// About box filled from the ABOUT section, with its logo and links.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QLabel>
#include <QMovie>

#include "ovgui/aboutdlg.h"
#include "ovgui/bitmapbutton.h"
#include "ovgui/hyperlink.h"
#include "ovgui/pictureex.h"
#include "ovgui/programicons.h"
#include "support/tempdir.h"

namespace {

struct LinkCase {
    const char* value;
    const char* target;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << '"' << c.value << '"';
}

class HyperLinkTargetTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(HyperLinkTargetTest, OnlyWebAndMailAddressesAreOpened) {
    EXPECT_EQ(CHyperLink::TargetFor(QString::fromUtf8(GetParam().value)).toStdString(),
              GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HyperLinkTargetTest,
    ::testing::Values(LinkCase{"support@example.com", "mailto:support@example.com"},
                      LinkCase{"www.example.com/service", "https://www.example.com/service"},
                      LinkCase{"http://example.com", "http://example.com"},
                      LinkCase{"HTTPS://example.com/a b", ""},  // blanks: not one address
                      LinkCase{"mailto:a@b.c", "mailto:a@b.c"}, LinkCase{"file:///etc/shadow", ""},
                      LinkCase{"javascript:alert(1)", ""},
                      LinkCase{"/usr/bin/xterm", "https:///usr/bin/xterm"}, LinkCase{"", ""}));

TEST(HyperLinkTest, APlainTextIsNoLink) {
    CHyperLink link;
    link.SetLink("file:///etc/passwd", "file:///etc/passwd");
    EXPECT_TRUE(link.Target().isEmpty());
    EXPECT_FALSE(link.font().underline());
    link.SetLink("support@example.com", "support@example.com");
    EXPECT_EQ(link.Target().toStdString(), "mailto:support@example.com");
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
}

TEST(PictureExTest, LoadsPicturesAndLeavesTheControlEmptyOtherwise) {
    TempDir dir("picture");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(dir.file("red.png"))));
    WriteText(dir.file("foreign.gif"), "GIF89a but not really a picture");

    CPictureEx picture;
    EXPECT_FALSE(picture.Draw()) << "Draw before Load";
    EXPECT_TRUE(picture.Load(QString::fromStdString(dir.file("red.png"))));
    EXPECT_TRUE(picture.Draw());
    EXPECT_FALSE(picture.movie()->currentPixmap().isNull());
    EXPECT_FALSE(picture.Load(QString::fromStdString(dir.file("missing.gif"))));
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_FALSE(picture.Load(QString::fromStdString(dir.file("foreign.gif"))));
    EXPECT_EQ(picture.movie(), nullptr);
}

TEST(BitmapButtonTest, TheKeyColourIsTransparent) {
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::white);
    {
        QImage image = pixmap.toImage();
        image.setPixelColor(1, 1, Qt::blue);
        pixmap = QPixmap::fromImage(image);
    }
    CBitmapButton button;
    button.setText("About");
    button.SetBitmap(pixmap);
    QImage mask = button.Bitmap().mask().toImage();
    EXPECT_EQ(mask.pixelIndex(0, 0), 0) << "white is cut out";
    EXPECT_EQ(mask.pixelIndex(1, 1), 1) << "the picture stays";
    EXPECT_GT(button.sizeHint().height(), 4);
}

TEST(AboutDlgTest, ShowsTheAboutKeysTheLogoAndTheLinks) {
    ProgramHome home("about");
    WriteText(home.file("ampwarden.ini"),
              "[ABOUT]\nversion=Ampwarden 0.1\nCompanyName=The Ampwarden developers\n"
              "CompanyEmail=support@example.com\nEmail=ops@example.com\n"
              "CompanyService=www.example.com\nCopyright=Copyright (C) the developers\n"
              "Technic=\n");
    QImage logo(32, 32, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(QString::fromStdString(home.file("logo.gif")), "PNG"));

    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "About Ampwarden");
    EXPECT_EQ(dialog.ProductLine()->text().toStdString(), "Ampwarden 0.1");
    ASSERT_NE(dialog.CompanyEmailLink(), nullptr);
    EXPECT_EQ(dialog.CompanyEmailLink()->Target().toStdString(), "mailto:support@example.com");
    ASSERT_NE(dialog.CompanyServiceLink(), nullptr);
    EXPECT_EQ(dialog.CompanyServiceLink()->Target().toStdString(), "https://www.example.com");
    EXPECT_TRUE(dialog.Logo()->IsLoaded());
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("ops@example.com"));
    EXPECT_TRUE(texts.contains("The Ampwarden developers"));
}

TEST(AboutDlgTest, WithoutSettingsOrLogoItStillNamesTheProduct) {
    ProgramHome home("about_empty");
    CAboutDlg dialog;
    EXPECT_EQ(dialog.ProductLine()->text().toStdString(), "Ampwarden");
    EXPECT_FALSE(dialog.Logo()->IsLoaded());
    EXPECT_EQ(dialog.CompanyEmailLink(), nullptr);
}

TEST(ProgramIconsTest, AMissingIconIsDrawnAndAShippedOneIsFound) {
    ProgramHome home("icons");
    EXPECT_TRUE(ProgramIconFile(kTrayIconConnected).isEmpty());
    EXPECT_FALSE(LoadProgramIcon(kTrayIconConnected).pixmap(16).isNull());
    ASSERT_EQ(system(("mkdir -p " + home.file("icons")).c_str()), 0);
    QImage png(16, 16, QImage::Format_ARGB32);
    png.fill(Qt::green);
    ASSERT_TRUE(png.save(QString::fromStdString(home.file("icons/tray_connected.png"))));
    EXPECT_EQ(ProgramIconFile(kTrayIconConnected).toStdString(),
              home.file("icons/tray_connected.png"));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
