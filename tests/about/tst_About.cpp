/*
 * Checks the about box through the parts it lets a caller replace: a version source and a picture
 * file given as options, and the desktop's open call swapped for a recorder. Each test builds its
 * own box. Modal runs go through ShowAndClickOk, which queues an OK click before exec() starts its
 * loop. The tests cover the version text for each state and its recomputation on every showing,
 * the three links and which clicks open them, whether the texts fit, picture scaling, and pictures
 * that fail to decode.
 */
#include "about/About.h"
#include "platform/ShellOpen.h"
#include "tests/common/Files.h"
#include "tests/common/TestRegistry.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

// addColumn and QFETCH need TVersionInfo registered as a metatype.
Q_DECLARE_METATYPE(TVersionInfo)

namespace {

// Records the links handed to the desktop instead of opening them.
struct LinkRecorder {
    QStringList targets;
    // The recording hook is installed while the object is built, with the old one kept in
    // previous. The destructor puts it back, so each recorder covers exactly its own scope.
    TShellOpenFunction previous =
        SetShellOpenFunction([this](const QString &target) { targets << target; });
    ~LinkRecorder() { SetShellOpenFunction(previous); }
};

// Packs the four numbers into two 32-bit words, with a and c in the high halves. Version(0, 99, 0,
// 4) gives {0x00000063, 0x00000004}, shown as "Version 0.99.0 (build 4)".
TVersionInfo Version(quint16 a, quint16 b, quint16 c, quint16 d) {
    return {TVersionInfo::State::Read, {quint32(a) << 16 | b, quint32(c) << 16 | d}};
}

// Finds a label by its object name anywhere under the box.
QLabel *Label(const TAboutBox &box, const char *name) {
    return box.findChild<QLabel *>(name);
}

// Shows the box modally as the main window does and closes it with its OK button; the result
// of exec().
int ShowAndClickOk(TAboutBox &box) {
    // singleShot(0) runs only once an event loop spins, and exec() is what starts it. A click made
    // before exec() would reach a dialog not yet shown, and exec() would then wait for a click
    // that never comes.
    QTimer::singleShot(0, &box, [&box] {
        QTest::mouseClick(box.findChild<QPushButton *>("OKButton"), Qt::LeftButton);
    });
    return box.exec();
}

// Writes a plain darkCyan JPEG of the given size into dir. The file is named after its size, so
// rows never share a file.
QString JpegFile(const QTemporaryDir &dir, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path =
        dir.filePath(QStringLiteral("picture-%1x%2.jpg").arg(size.width()).arg(size.height()));
    picture.save(path, "JPEG");
    return path;
}

// The size the picture takes on screen, in device-independent pixels so the checks hold at any
// display scaling.
QSize ShownPictureSize(const TAboutBox &box) {
    return Label(box, "ProgramIcon")->pixmap().deviceIndependentSize().toSize();
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

private slots:
    void versionText_data() {
        QTest::addColumn<TVersionInfo>("info");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.99.0.4") << Version(0, 99, 0, 4) << "Version 0.99.0 (build 4)";
        QTest::newRow("all 16 bits of each number")
            << Version(65535, 1, 2, 65535) << "Version 65535.1.2 (build 65535)";
        QTest::newRow("no version information")
            << TVersionInfo{TVersionInfo::State::Missing, {}} << "Unknown version";
        QTest::newRow("unreadable, first showing")
            << TVersionInfo{TVersionInfo::State::Unreadable, {}} << "Version";
        QTest::newRow("the program's own")
            << ReadExecutableVersionInfo() << "Version " VELTRANE_VERSION_TEXT;
    }
    void versionText() {
        QFETCH(TVersionInfo, info);
        QFETCH(QString, text);
        // The lambda holds its own copy of info, and the box calls it when it is shown.
        TAboutBox box(nullptr, {.VersionInfo = [info] { return info; }});

        QCOMPARE(ShowAndClickOk(box), int(QDialog::Accepted));

        QCOMPARE(Label(box, "Version")->text(), text);
    }

    // The version is asked for at each showing: information that changed in between shows,
    // information that cannot be read leaves the text of the last showing.
    void eachShowingRecomputesTheVersion() {
        TVersionInfo info = Version(1, 2, 3, 4);
        // info is captured by reference, so each assignment below is what the next showing gets.
        TAboutBox box(nullptr, {.VersionInfo = [&info] { return info; }});
        QLabel *version = Label(box, "Version");

        ShowAndClickOk(box);
        QCOMPARE(version->text(), QString("Version 1.2.3 (build 4)"));
        info = {TVersionInfo::State::Missing, {}};
        ShowAndClickOk(box);
        QCOMPARE(version->text(), QString("Unknown version"));
        info = Version(0, 99, 0, 4);
        ShowAndClickOk(box);
        QCOMPARE(version->text(), QString("Version 0.99.0 (build 4)"));
        // The information is unreadable now, so the label keeps the 0.99.0 text of the previous
        // showing instead of falling back to "Version".
        info = {TVersionInfo::State::Unreadable, {}};
        ShowAndClickOk(box);
        QCOMPARE(version->text(), QString("Version 0.99.0 (build 4)"));
    }

    void links_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("hint");
        const QString mailHint = "Click to open default mail form";
        // In the mail rows the target is a mailto: URL carrying the address and a subject. The
        // homepage row opens the address itself.
        QTest::newRow("HW development")
            << "Label3" << TAboutBox::HardwareMail()
            << "mailto:" + TAboutBox::HardwareMail() + "?subject=About DDS..." << mailHint;
        QTest::newRow("SW development")
            << "Label1" << TAboutBox::SoftwareMail()
            << "mailto:" + TAboutBox::SoftwareMail() + "?subject=About DDS..." << mailHint;
        QTest::newRow("Homepage") << "Label4" << TAboutBox::Homepage() << TAboutBox::Homepage()
                                  << "Click to open in default browser";
    }
    void links() {
        QFETCH(QString, label);
        QFETCH(QString, address);
        QFETCH(QString, target);
        QFETCH(QString, hint);
        LinkRecorder recorder;
        TAboutBox box;
        // Shown without exec(), so clicks reach the label while the test keeps control.
        box.show();
        QLabel *link = Label(box, qPrintable(label));

        QVERIFY(!address.isEmpty());
        QCOMPARE(link->text(), address);
        QCOMPARE(link->toolTip(), hint);
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QTest::mouseClick(link, Qt::LeftButton);

        // Exactly one open per click, with nothing else recorded.
        QCOMPARE(recorder.targets, QStringList{target});
        // What the desktop receives: the address, and for a mail form its subject.
        const QUrl url(target);
        if (url.scheme() == "mailto") {
            QCOMPARE(url.path(), address);
            QCOMPARE(QUrlQuery(url).queryItemValue("subject"), QString("About DDS..."));
        } else {
            QCOMPARE(url.toString(), address);
        }
    }

    // Only a left click on the link opens it: a press dragged off the link, or another button,
    // opens nothing.
    void linkOpensOnlyOnAClick() {
        LinkRecorder recorder;
        TAboutBox box;
        box.show();
        QLabel *link = Label(box, "Label3");

        // Pressed inside the label and released to its left and below it: a drag off the link,
        // which must not count as a click.
        QTest::mousePress(link, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, link->height() + 5));
        QTest::mouseClick(link, Qt::RightButton);
        QTest::mouseClick(link, Qt::MiddleButton);
        QVERIFY(recorder.targets.isEmpty());

        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(recorder.targets.size(), 1);
    }

    // Every text shows whole in the fixed layout, inside the panel.
    void textsFitTheirPlaces() {
        const TAboutBox box;
        const QWidget *panel = box.findChild<QWidget *>("Panel1");
        for (const QLabel *label : panel->findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            // A wrapped label needs the height its text takes at the label's own width. An
            // unwrapped label needs its full sizeHint in both directions.
            const QSize needed = label->wordWrap()
                                     ? QSize(label->width(), label->heightForWidth(label->width()))
                                     : label->sizeHint();
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(label->objectName()));
            // Each label must also lie within the panel's contents rectangle, not over its frame.
            QVERIFY2(panel->contentsRect().contains(label->geometry()),
                     qPrintable(label->objectName()));
        }
    }

    // The picture fills the picture box as far as its proportions allow.
    void pictureScaledWithItsProportions_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("shown");
        // The box is 75 × 80 and the picture scales by the smaller of the two ratios. 300 × 100
        // scales by 75/300 = 0.25 to 75 × 25, and 100 × 400 by 80/400 = 0.2 to 20 × 80. 15 × 16
        // scales by 5 either way and fills the whole 75 × 80.
        QTest::newRow("as wide as the box") << QSize(300, 100) << QSize(75, 25);
        QTest::newRow("as high as the box") << QSize(100, 400) << QSize(20, 80);
        QTest::newRow("smaller, enlarged") << QSize(15, 16) << QSize(75, 80);
    }
    void pictureScaledWithItsProportions() {
        QFETCH(QSize, picture);
        QFETCH(QSize, shown);
        QTemporaryDir dir;
        const TAboutBox box(nullptr, {.PictureFile = JpegFile(dir, picture)});
        QCOMPARE(ShownPictureSize(box), shown);
    }

    void programsOwnPicture() {
        const TAboutBox box;
        const QImage shown = Label(box, "ProgramIcon")->pixmap().toImage();
        QCOMPARE(ShownPictureSize(box), QSize(75, 80));
        // A decoded picture, not a blank: its corner differs from its middle.
        QVERIFY(shown.pixelColor(2, 2) != shown.pixelColor(37, 40));
    }

    // A picture that cannot be read leaves its box empty and the rest of the window at work.
    void unreadablePictureLeavesTheBoxUsable_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        // For "missing" no file is written at all; for "empty" the file exists with zero bytes.
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("not a picture") << QByteArray("[Connection]\nPort=1\n") << true;
        const QByteArray jpeg = ReadBytes(":/about/AboutPicture.jpg");
        // 200 bytes past the first FF DA marker, JPEG's start of scan, so the cuts and the
        // overwrite below land inside the compressed picture data.
        const qsizetype scan = jpeg.indexOf("\xFF\xDA") + 200;
        QTest::newRow("JPEG cut in its header") << jpeg.left(300) << true;
        QTest::newRow("JPEG cut in its picture data") << jpeg.left(scan) << true;
        QTest::newRow("JPEG with broken picture data")
            << jpeg.left(scan) + QByteArray(4000, '\x5A') + jpeg.mid(scan + 4000) << true;
    }
    void unreadablePictureLeavesTheBoxUsable() {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString file = dir.filePath("picture.jpg");
        if (exists)
            WriteBytes(file, content);
        // After a failed picture, the homepage click at the end must still reach this recorder.
        LinkRecorder recorder;
        TAboutBox box(nullptr,
                      {.PictureFile = file, .VersionInfo = [] { return Version(0, 99, 0, 4); }});

        QCOMPARE(ShowAndClickOk(box), int(QDialog::Accepted));

        QCOMPARE(Label(box, "Version")->text(), QString("Version 0.99.0 (build 4)"));
        QCOMPARE(Label(box, "ProductName")->text(), QString("Veltrane (AD985x)"));
        // What could be decoded of a broken picture may show; nothing shows for no picture.
        if (!content.startsWith("\xFF\xD8"))
            QVERIFY(Label(box, "ProgramIcon")->pixmap().isNull());
        // exec() has returned and hidden the box, so it is shown again for the click.
        box.show();
        QTest::mouseClick(Label(box, "Label4"), Qt::LeftButton);
        QCOMPARE(recorder.targets, QStringList{TAboutBox::Homepage()});
    }
};

VELTRANE_TEST(TestAboutBox)
#include "tst_About.moc"
