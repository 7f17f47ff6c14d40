// The VXI-11 server over an instrument that records what it is asked, driven by an RPC client of
// the test's own on loopback: the core channel's procedures, locks between links, waiting reads,
// the abort channel, and input that makes no sense. The server's own portmapper stays off.

#include "lan/Vxi11Server.h"
#include "tests/common/TestRegistry.h"
#include "tests/lan/RpcClient.h"
#include "tests/remote/FakeInstrument.h"

#include <QLocalServer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Vxi11;

// Each test gets a new fake instrument and a new server from init, listening on a loopback port
// the system picks. cleanup destroys them in reverse order of creation, the server first. Clients
// are TVxiClient objects, one TCP connection each, and a connection may hold any number of links.
class TestVxi11Server : public QObject {
    Q_OBJECT

    std::unique_ptr<TFakeInstrument> instrument_;
    std::unique_ptr<TVxi11Server> server_;

    quint16 Port() const { return server_->Port(); }
    // A connection with one link, as a VISA session opens it.
    std::unique_ptr<TVxiClient> Session(quint32 *link) {
        auto client = std::make_unique<TVxiClient>(Port());
        const TVxiClient::TLinkResult created = client->CreateLink();
        *link = created.Error == erNone ? created.Link : 0;
        return client;
    }

private slots:
    void init() {
        instrument_ = std::make_unique<TFakeInstrument>();
        server_ = std::make_unique<TVxi11Server>(*instrument_);
        // With no rpcbind socket and the server's own portmapper off, Listen registers nowhere.
        // Discovery then reports diUnavailable, with a note saying why.
        server_->RpcbindSocket.clear();
        server_->OwnPortmapper = false;
        QVERIFY(server_->Listen(QHostAddress(QHostAddress::LocalHost), 0));
        QCOMPARE(server_->Discovery(), TVxi11Server::diUnavailable);
        QVERIFY(!server_->DiscoveryNote().isEmpty());
    }
    void cleanup() {
        server_.reset();
        instrument_.reset();
    }

    // An rpcbind that takes the connection and never answers does not hold the server back:
    // after a moment it goes on without, and says what clients miss.
    void silentRpcbind() {
        QTemporaryDir dir;
        QLocalServer silent;
        // The local server accepts the connection but never reads from it or answers.
        QVERIFY(silent.listen(dir.filePath("rpcbind.sock")));
        server_->RpcbindSocket = dir.filePath("rpcbind.sock");
        QVERIFY(server_->Listen(QHostAddress(QHostAddress::LocalHost), 0));
        // Just after Listen the registration is still under way. Within 10 seconds it must fall
        // back to diUnavailable, and links are served in the meantime.
        QCOMPARE(server_->Discovery(), TVxi11Server::diPending);
        QTRY_COMPARE_WITH_TIMEOUT(server_->Discovery(), TVxi11Server::diUnavailable, 10000);
        // A pending connection shows that the server did try this socket rather than skip it.
        QVERIFY(silent.hasPendingConnections());
        TVxiClient client(Port());
        QCOMPARE(client.CreateLink().Error, qint32(erNone));
    }

    void writeAndRead() {
        TVxiClient client(Port());
        const TVxiClient::TLinkResult link = client.CreateLink();
        QCOMPARE(link.Error, qint32(erNone));
        // The link tells the client where the abort channel listens; abortEndsAWaitingRead dials
        // that port.
        QCOMPARE(link.AbortPort, quint32(server_->AbortPort()));
        QVERIFY(link.MaxReceiveSize >= 1024);
        // Write's default flags include END, so the message runs at once and Parameters[0] holds
        // 1500000.
        QCOMPARE(client.Write(link.Link, "FREQ 1.5 MHz"), qint32(erNone));
        QCOMPARE(instrument_->Parameters[0], 1500000);
        const TVxiClient::TReadResult read = [&] {
            client.Write(link.Link, "*IDN?\n");
            return client.Read(link.Link);
        }();
        QCOMPARE(read.Error, qint32(erNone));
        QCOMPARE(read.Data, QByteArray("Veltrane,AD985x front panel,0,1.2.3.4\n"));
        QCOMPARE(read.Reason, qint32(rsEnd));
        QCOMPARE(client.LinkCall(cpDestroyLink, link.Link), qint32(erNone));
        // A destroyed link is gone, so a second destroy names no link and gets erInvalidLink.
        QCOMPARE(client.LinkCall(cpDestroyLink, link.Link), qint32(erInvalidLink));
    }

    // A message in several writes runs once the one with END arrives.
    void writesWithoutEndAreGathered() {
        quint32 link = 0;
        auto client = Session(&link);
        // Flags 0 leave END off, so these pieces are only buffered. The write with END completes
        // "FREQ 2500 Hz", and only then is the single change made.
        QCOMPARE(client->Write(link, "FREQ 2", 0), qint32(erNone));
        QCOMPARE(client->Write(link, "500", 0), qint32(erNone));
        QVERIFY(instrument_->Changes().isEmpty());
        QCOMPARE(client->Write(link, " Hz"), qint32(erNone));
        QCOMPARE(instrument_->Changes(), QStringList{"SetParameter 0 2500"});
    }

    // How much one read takes and why it stopped.
    void readReasons_data() {
        QTest::addColumn<quint32>("requestSize");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<char>("termChar");
        QTest::addColumn<QByteArrayList>("reads");
        QTest::addColumn<QList<qint32>>("reasons");
        // Both queries answer in one 14-byte reply, "1000000;-60.0\n". The rows split it by
        // request size, by termination character, or not at all.
        QTest::newRow("whole") << 100u << 0u << '\0' << QByteArrayList{"1000000;-60.0\n"}
                               << QList<qint32>{rsEnd};
        // A request of 8 bytes takes "1000000;" and stops on the count. The next read gets the
        // other 6 bytes with END.
        QTest::newRow("request count") << 8u << 0u << '\0' << QByteArrayList{"1000000;", "-60.0\n"}
                                       << QList<qint32>{rsRequestCount, rsEnd};
        QTest::newRow("termination character")
            << 100u << quint32(flTermCharSet) << ';' << QByteArrayList{"1000000;", "-60.0\n"}
            << QList<qint32>{rsTermChar, rsEnd};
        // A termination character is ignored unless flTermCharSet is given.
        QTest::newRow("character not asked for")
            << 100u << 0u << ';' << QByteArrayList{"1000000;-60.0\n"} << QList<qint32>{rsEnd};
        // The newline is both the requested character and the last byte of the reply, so the
        // reason carries both bits.
        QTest::newRow("newline ends the reply")
            << 100u << quint32(flTermCharSet) << '\n'
            << QByteArrayList{"1000000;-60.0\n"} << QList<qint32>{rsTermChar | rsEnd};
    }
    void readReasons() {
        QFETCH(quint32, requestSize);
        QFETCH(quint32, flags);
        QFETCH(char, termChar);
        QFETCH(QByteArrayList, reads);
        QFETCH(QList<qint32>, reasons);
        // -600 in Parameters[2] makes POW? answer -60.0.
        instrument_->Parameters[2] = -600;
        quint32 link = 0;
        auto client = Session(&link);
        QCOMPARE(client->Write(link, "FREQ?;POW?"), qint32(erNone));
        for (int i = 0; i < reads.size(); ++i) {
            const TVxiClient::TReadResult read =
                client->Read(link, requestSize, 2000, flags, termChar);
            QCOMPARE(read.Error, qint32(erNone));
            QCOMPARE(read.Data, reads[i]);
            QCOMPARE(read.Reason, reasons[i]);
        }
    }

    // A read that waits for *OPC? is answered when the generator settles, and the server
    // answers everyone else meanwhile; without an answer in time it fails with error 15.
    void readWaitsForTheGenerator() {
        instrument_->HoldSettling = true;
        quint32 link = 0;
        auto client = Session(&link);
        QCOMPARE(client->Write(link, "FREQ 3000;*OPC?"), qint32(erNone));
        // SendRead returns without waiting. Its xid is kept so the reply that comes much later can
        // be matched to it.
        client->SendRead(link, 1024, 5000);
        const quint32 readXid = client->LastXid();

        quint32 other = 0;
        auto second = Session(&other);
        // The frequency is already set even though *OPC? is held, and this second session is
        // answered while the first read waits.
        QCOMPARE(second->Ask(other, "FREQ?"), QByteArray("3000\n"));
        // No reply within 50 ms shows the read really is held.
        QVERIFY(!client->Next(50));

        instrument_->Settle(true);
        const std::optional<Rpc::TReply> reply = client->Next();
        QVERIFY(reply);
        QCOMPARE(reply->Xid, readXid);
        QCOMPARE(TVxiClient::ReadResult(reply).Data, QByteArray("1\n"));

        QCOMPARE(client->Write(link, "*OPC?"), qint32(erNone));
        const TVxiClient::TReadResult late = client->Read(link, 1024, 100);
        // A 100 ms read while still held times out with erIoTimeout. The reply is not lost: after
        // settling, the next read returns it.
        QCOMPARE(late.Error, qint32(erIoTimeout));
        instrument_->Settle(true);
        QCOMPARE(client->Read(link).Data, QByteArray("1\n"));
    }

    void statusTriggerAndClear() {
        quint32 link = 0;
        auto client = Session(&link);
        // Generic returns the error code and the status byte; a new link has 0.
        QCOMPARE(client->Generic(cpDeviceReadStb, link), std::make_pair(qint32(erNone), 0u));
        QCOMPARE(client->Write(link, "FUNC SQUARE;*IDN?"), qint32(erNone));
        // An error in the queue, and a reply waiting (message available).
        QCOMPARE(client->Generic(cpDeviceReadStb, link), std::make_pair(qint32(erNone), 0x14u));
        // Trigger is refused with erNotSupported, while remote and local are both accepted.
        QCOMPARE(client->Generic(cpDeviceTrigger, link).first, qint32(erNotSupported));
        QCOMPARE(client->Generic(cpDeviceRemote, link).first, qint32(erNone));
        QCOMPARE(client->Generic(cpDeviceLocal, link).first, qint32(erNone));

        // FREQ 7 without END stays buffered, so the clear has an unfinished message to drop.
        QCOMPARE(client->Write(link, "FREQ 7", 0), qint32(erNone));
        QCOMPARE(client->Generic(cpDeviceClear, link).first, qint32(erNone));
        // The reply and the unfinished message are gone; the error queue stays.
        QCOMPARE(client->Write(link, "PHAS?"), qint32(erNone));
        // PHAS? answering 0.0 rather than the identity shows the pending *IDN? reply went with the
        // clear.
        QCOMPARE(client->Read(link).Data, QByteArray("0.0\n"));
        QCOMPARE(client->Ask(link, "SYST:ERR?"), QByteArray("-224,\"Illegal parameter value\"\n"));
        // The dropped FREQ 7 never reached the generator.
        QVERIFY(!instrument_->Changes().contains("SetParameter 0 7"));
        QCOMPARE(client->Generic(cpDeviceReadStb, 999).first, qint32(erInvalidLink));
    }

    // Each link is a client of its own: its own error queue.
    void linksHaveTheirOwnErrorQueue() {
        TVxiClient client(Port());
        const quint32 first = client.CreateLink().Link;
        const quint32 second = client.CreateLink().Link;
        QVERIFY(first != second);
        // BOGUS queues an error on the first link only. The write itself still succeeds, since the
        // error is reported through the queue.
        QCOMPARE(client.Write(first, "BOGUS"), qint32(erNone));
        QCOMPARE(client.Ask(second, "SYST:ERR:COUN?"), QByteArray("0\n"));
        QCOMPARE(client.Ask(first, "SYST:ERR:COUN?"), QByteArray("1\n"));
    }

    void lockBetweenLinks() {
        quint32 a = 0, b = 0;
        auto holder = Session(&a);
        auto other = Session(&b);
        QCOMPARE(holder->Lock(a), qint32(erNone));
        // While a holds the lock, b is refused for lock, write and read, and it cannot unlock a
        // lock it does not hold. None of those calls changes the generator.
        QCOMPARE(other->Lock(b), qint32(erDeviceLocked));
        QCOMPARE(other->Write(b, "FREQ 5"), qint32(erDeviceLocked));
        QCOMPARE(other->Read(b).Error, qint32(erDeviceLocked));
        QCOMPARE(other->LinkCall(cpDeviceUnlock, b), qint32(erNoLockHeld));
        QVERIFY(instrument_->Changes().isEmpty());
        QCOMPARE(holder->Write(a, "FREQ 6"), qint32(erNone));

        // Waiting for the lock: it is granted when the holder lets go.
        other->SendLock(b, flWaitLock, 5000);
        // The waiting lock request has no answer after 50 ms. The holder's unlock makes the server
        // answer it with erNone.
        QVERIFY(!other->Next(50));
        QCOMPARE(holder->LinkCall(cpDeviceUnlock, a), qint32(erNone));
        QCOMPARE(TVxiClient::ErrorOf(other->Next()), qint32(erNone));
        // And a wait that runs out.
        QCOMPARE(holder->Write(a, "FREQ 8", flEnd | flWaitLock, 50), qint32(erDeviceLocked));
        QCOMPARE(instrument_->Changes(), QStringList{"SetParameter 0 6"});
    }

    // A client that vanishes while it holds the lock frees it, and its links go.
    void vanishingHolderFreesTheLock() {
        quint32 b = 0;
        auto other = Session(&b);
        {
            quint32 a = 0;
            auto holder = Session(&a);
            QCOMPARE(holder->Lock(a), qint32(erNone));
            QCOMPARE(server_->LinkCount(), 2);
            other->SendLock(b, flWaitLock, 10000);
            QVERIFY(!other->Next(50));
            // Aborting the socket ends the holder's connection without destroying its link. The
            // server must free the lock, grant the waiting request and drop that link, taking the
            // count from 2 to 1.
            holder->Socket().abort();
        }
        QCOMPARE(TVxiClient::ErrorOf(other->Next()), qint32(erNone));
        QCOMPARE(server_->LinkCount(), 1);
        QCOMPARE(other->Write(b, "FREQ 9"), qint32(erNone));
    }

    // A link may ask for the lock as it is made.
    void createLinkWithLock() {
        TVxiClient first(Port());
        const TVxiClient::TLinkResult locked = first.CreateLink(true);
        QCOMPARE(locked.Error, qint32(erNone));
        TVxiClient second(Port());
        // With a lock timeout of 0 the refusal is immediate. With 50 ms it waits and still fails,
        // because the first link keeps the lock; a link made without the lock is still allowed.
        QCOMPARE(second.CreateLink(true, 0).Error, qint32(erDeviceLocked));
        QCOMPARE(second.CreateLink(true, 50).Error, qint32(erDeviceLocked));
        QCOMPARE(second.CreateLink(false).Error, qint32(erNone));
        QCOMPARE(first.LinkCall(cpDeviceUnlock, locked.Link), qint32(erNone));
        // Once the lock is released, asking for it at creation succeeds.
        QCOMPARE(second.CreateLink(true).Error, qint32(erNone));
    }

    // device_abort on the abort channel ends the link's read that waits.
    void abortEndsAWaitingRead() {
        instrument_->HoldSettling = true;
        TVxiClient client(Port());
        const TVxiClient::TLinkResult link = client.CreateLink();
        QCOMPARE(client.Write(link.Link, "*OPC?"), qint32(erNone));
        client.SendRead(link.Link, 1024, 10000);
        QVERIFY(!client.Next(50));
        // The abort channel is a separate RPC connection on the port CreateLink returned, and
        // device_abort takes only the link id.
        TRpcClient abort(quint16(link.AbortPort));
        const std::optional<Rpc::TReply> aborted = abort.Call(
            AbortProgram, AbortVersion, apDeviceAbort, TXdrWriter().Unsigned(link.Link).Bytes());
        QCOMPARE(TVxiClient::ErrorOf(aborted), qint32(erNone));
        // The held read ends with erAbort instead of waiting out its 10 seconds.
        QCOMPARE(TVxiClient::ReadResult(client.Next()).Error, qint32(erAbort));
        // 4242 names no link, so the abort channel answers erInvalidLink.
        QCOMPARE(TVxiClient::ErrorOf(abort.Call(AbortProgram, AbortVersion, apDeviceAbort,
                                                TXdrWriter().Unsigned(4242).Bytes())),
                 qint32(erInvalidLink));
    }

    void unknownDeviceName() {
        TVxiClient client(Port());
        // A GPIB-style device name is refused with erDeviceNotAccessible, while INST0 in capitals
        // is accepted.
        QCOMPARE(client.CreateLink(false, 0, "gpib0,5").Error, qint32(erDeviceNotAccessible));
        QCOMPARE(client.CreateLink(false, 0, "INST0").Error, qint32(erNone));
    }

    // Calls the server does not serve, answered as ONC RPC wants; the connection stays.
    void refusedCalls_data() {
        QTest::addColumn<quint32>("program");
        QTest::addColumn<quint32>("version");
        QTest::addColumn<quint32>("procedure");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<quint32>("stat");
        // A program number the server does not serve gets PROG_UNAVAIL.
        QTest::newRow("other program")
            << 100003u << 3u << 0u << QByteArray() << quint32(Rpc::asProgUnavail);
        QTest::newRow("other version")
            << CoreProgram << 2u << 0u << QByteArray() << quint32(Rpc::asProgMismatch);
        QTest::newRow("other procedure")
            << CoreProgram << CoreVersion << 99u << QByteArray() << quint32(Rpc::asProcUnavail);
        // Six bytes are too few for device_write's arguments, so they decode as GARBAGE_ARGS.
        QTest::newRow("short arguments") << CoreProgram << CoreVersion << quint32(cpDeviceWrite)
                                         << QByteArray(6, '\0') << quint32(Rpc::asGarbageArgs);
        // create_link's arguments are client id, lock flag, lock timeout and device name. Here the
        // name's length claims 0xFFFFFFF0 bytes, and none follow.
        QTest::newRow("device name of 4 GiB")
            << CoreProgram << CoreVersion << quint32(cpCreateLink)
            << TXdrWriter().Signed(1).Boolean(false).Unsigned(0).Unsigned(0xFFFFFFF0u).Bytes()
            << quint32(Rpc::asGarbageArgs);
        // XDR booleans are 0 or 1, so a 7 in the lock flag's place is refused.
        QTest::newRow("boolean that is none")
            << CoreProgram << CoreVersion << quint32(cpCreateLink)
            << TXdrWriter().Signed(1).Unsigned(7).Unsigned(0).Opaque("inst0").Bytes()
            << quint32(Rpc::asGarbageArgs);
    }
    void refusedCalls() {
        QFETCH(quint32, program);
        QFETCH(quint32, version);
        QFETCH(quint32, procedure);
        QFETCH(QByteArray, arguments);
        QFETCH(quint32, stat);
        TVxiClient client(Port());
        const std::optional<Rpc::TReply> reply =
            client.Call(program, version, procedure, arguments);
        QVERIFY(reply);
        QCOMPARE(reply->Xid, client.LastXid());
        QVERIFY(reply->Accepted);
        QCOMPARE(reply->Stat, stat);
        // PROG_MISMATCH carries the lowest and the highest version served, both of them 1.
        if (stat == Rpc::asProgMismatch)
            QCOMPARE(reply->Results, TXdrWriter().Unsigned(1).Unsigned(1).Bytes());
        // The refused call left the connection open: a link can still be made on it, and nothing
        // reached the generator.
        QCOMPARE(client.CreateLink().Error, qint32(erNone));
        QVERIFY(instrument_->Changes().isEmpty());
    }

    // RPC version 3 is refused with RPC_MISMATCH; AUTH_SYS is taken as none.
    void rpcHeader() {
        TVxiClient client(Port());
        TXdrWriter call;
        // The call header is xid 77, CALL, RPC version 3 where only 2 exists, the core program,
        // version 1 and procedure 0. Empty null credentials and an empty verifier follow.
        call.Unsigned(77).Unsigned(Rpc::mtCall).Unsigned(3).Unsigned(CoreProgram).Unsigned(1);
        call.Unsigned(0).Unsigned(0).Opaque({}).Unsigned(0).Opaque({});
        client.Socket().write(Rpc::Record(call.Bytes()));
        std::optional<Rpc::TReply> reply = client.Next();
        QVERIFY(reply);
        QCOMPARE(reply->Xid, 77u);
        QVERIFY(!reply->Accepted);
        QCOMPARE(reply->Stat, 0u); // RPC_MISMATCH

        TXdrWriter sys;
        sys.Unsigned(78).Unsigned(Rpc::mtCall).Unsigned(2).Unsigned(CoreProgram).Unsigned(1);
        // AUTH_SYS credentials are a stamp, a machine name, a uid, a gid and an empty list of
        // groups. The null procedure still succeeds with them.
        sys.Unsigned(0).Unsigned(Rpc::afSys);
        sys.Opaque(
            TXdrWriter().Unsigned(0).Opaque("host").Unsigned(0).Unsigned(0).Unsigned(0).Bytes());
        sys.Unsigned(0).Opaque({});
        client.Socket().write(Rpc::Record(sys.Bytes()));
        reply = client.Next();
        QVERIFY(reply && reply->Accepted);
        QCOMPARE(reply->Xid, 78u);
        QCOMPARE(reply->Stat, quint32(Rpc::asSuccess));
    }

    // A call in several fragments, and several calls in one write.
    void fragmentsAreGathered() {
        TVxiClient client(Port());
        const QByteArray message = Rpc::CallMessage(
            5, CoreProgram, CoreVersion, cpCreateLink,
            TXdrWriter().Signed(1).Boolean(false).Unsigned(0).Opaque("inst0").Bytes());
        QByteArray stream;
        // The message is cut into 12-byte fragments, each behind a 4-byte header whose top bit is
        // set only on the last. A 30-byte message, for example, goes as 12, 12 and 6 bytes, and
        // only the 6 carries 0x80000000.
        for (qsizetype at = 0; at < message.size(); at += 12) {
            const QByteArray piece = message.mid(at, 12);
            const quint32 last = at + 12 >= message.size() ? 0x80000000u : 0;
            stream += TXdrWriter().Unsigned(quint32(piece.size()) | last).Bytes() + piece;
        }
        stream += Rpc::Record(Rpc::CallMessage(6, CoreProgram, CoreVersion, cpNull, {}));
        // Writing and flushing one byte at a time makes the server meet headers and bodies split
        // at every point, then two records back to back.
        for (char byte : stream) {
            client.Socket().write(&byte, 1);
            client.Socket().flush();
        }
        std::optional<Rpc::TReply> reply = client.Next();
        QVERIFY(reply);
        QCOMPARE(reply->Xid, 5u);
        // create_link's result begins with the error code.
        QCOMPARE(TXdrReader(reply->Results).Signed(), qint32(erNone));
        reply = client.Next();
        QVERIFY(reply);
        QCOMPARE(reply->Xid, 6u);
    }

    // Input that makes no sense closes that connection only; everyone else is answered
    // throughout and the generator is untouched.
    void nonsenseClosesOneConnection_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray random(4096, Qt::Uninitialized);
        QRandomGenerator generator(20261217);
        for (char &byte : random)
            byte = char(generator.bounded(256));
        // The first fragment header announces a record below the limit, so it is read whole.
        random[0] = char(0x80);
        random[1] = 0;
        random[2] = 0x0F;
        random[3] = char(0xFC);
        QTest::newRow("random bytes") << random;
        // 0xFFFFFFFF announces a last fragment of 0x7FFFFFFF bytes, about 2 GiB, yet only 64 bytes
        // follow.
        QTest::newRow("fragment of 2 GiB")
            << QByteArray("\xFF\xFF\xFF\xFF", 4) + QByteArray(64, 'x');
        // A 1 MiB fragment that is not the last is followed by a header for a further 1 MiB that
        // is. Together they go past the limit.
        QTest::newRow("fragments past the limit") << TXdrWriter().Unsigned(0x00100000u).Bytes() +
                                                         QByteArray(0x00100000, 'x') +
                                                         TXdrWriter().Unsigned(0x80100000u).Bytes();
        // This is a well-formed record, but it holds a reply message where a call belongs.
        QTest::newRow("a reply instead of a call")
            << Rpc::Record(Rpc::Success(1, TXdrWriter().Unsigned(0).Bytes()));
    }
    void nonsenseClosesOneConnection() {
        QFETCH(QByteArray, bytes);
        quint32 link = 0;
        auto bystander = Session(&link);
        TRpcClient bad(Port());
        bad.Socket().write(bytes);
        // Dropped waits for the server to close this connection. Meanwhile the bystander's link,
        // on its own connection, still gets the starting frequency.
        QVERIFY(bad.Dropped());
        QCOMPARE(bystander->Ask(link, "FREQ?"), QByteArray("1000000\n"));
        QVERIFY(server_->IsListening());
        QVERIFY(instrument_->Changes().isEmpty());
    }

    // Links are limited: the 65th gets "out of resources", and memory stays bounded; a link
    // given back makes room again.
    void linkLimit() {
        TVxiClient client(Port());
        int made = 0, refused = 0;
        quint32 first = 0;
        // There are 1000 attempts on one connection. The first MaxLinks succeed, and each one
        // after that is refused with erOutOfResources.
        for (int i = 0; i < 1000; ++i) {
            const TVxiClient::TLinkResult link = client.CreateLink();
            if (link.Error == erNone) {
                ++made;
                if (!first)
                    first = link.Link;
            } else {
                QCOMPARE(link.Error, qint32(erOutOfResources));
                ++refused;
            }
        }
        QCOMPARE(made, TVxi11Server::MaxLinks);
        QCOMPARE(refused, 1000 - TVxi11Server::MaxLinks);
        QCOMPARE(server_->LinkCount(), TVxi11Server::MaxLinks);
        quint32 link = 0;
        auto other = Session(&link);
        // The limit covers the whole server, so a session on another connection is refused as well
        // and gets link 0.
        QCOMPARE(link, 0u);
        // Destroying one link frees a slot that the other connection takes at once.
        QCOMPARE(client.LinkCall(cpDestroyLink, first), qint32(erNone));
        QCOMPARE(other->CreateLink().Error, qint32(erNone));
        // Leaving gives back every link of the connection.
        client.Socket().abort();
        // Closing the connection takes its remaining links, MaxLinks minus the destroyed one,
        // leaving only the other connection's link. QTRY is needed because the server notices the
        // close asynchronously.
        QTRY_COMPARE(server_->LinkCount(), 1);
    }
};

VELTRANE_TEST(TestVxi11Server)
#include "tst_Vxi11Server.moc"
