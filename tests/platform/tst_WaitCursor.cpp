#include "platform/ComDrv32.h"
#include "platform/WaitCursor.h"
#include "tests/common/Pty.h"
#include "tests/common/TestRegistry.h"

#include <QTest>

class TestWaitCursor : public QObject {
    Q_OBJECT

private slots:
    // A reply already there never shows the cursor; a receive that waits past a moment shows
    // it for the rest of the scope, and the scope's end takes it away again.
    void showsOnlyForWaitsThatBlock() {
        TestPty pty;
        QVERIFY(pty.IsValid());
        TCommPortDriver driver;
        driver.SetComPortDevice(pty.SlavePath());
        driver.SetInputTimeout(TLazyWaitCursor::Moment * 3);
        QVERIFY(driver.OpenPort());
        {
            const TLazyWaitCursor wait;
            QVERIFY(pty.Write("R"));
            quint8 b = 0;
            QVERIFY(driver.ReceiveByte(b));
            QVERIFY(!TLazyWaitCursor::Shown());
            QVERIFY(!QApplication::overrideCursor());
            QVERIFY(!driver.ReceiveByte(b));
            QVERIFY(TLazyWaitCursor::Shown());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QVERIFY(!QApplication::overrideCursor());
        // Outside a scope a blocking wait leaves the cursor alone.
        quint8 b = 0;
        QVERIFY(!driver.ReceiveByte(b));
        QVERIFY(!QApplication::overrideCursor());
    }
};

VELTRANE_TEST(TestWaitCursor)
#include "tst_WaitCursor.moc"
