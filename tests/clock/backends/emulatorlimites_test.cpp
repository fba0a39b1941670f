// The emulator backend against a clock that misbehaves on the wire: a tiny server on a thread of the test sends what
// each case needs, so answers of any size cost no more than a reused buffer.

#include "clock/backends/emulatorbackend.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

using namespace topdata;

namespace {

// Accepts one connection, reads the first request line and hands the socket to `answer`, on its own thread.
class FakeClock {
public:
    explicit FakeClock(std::function<void(QTcpSocket&)> answer)
        : m_thread([this, answer = std::move(answer)] { run(answer); })
    {
        m_port = m_portReady.get_future().get();
    }
    ~FakeClock() { m_thread.join(); }

    int port() const { return m_port; }

private:
    void run(const std::function<void(QTcpSocket&)>& answer)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_portReady.set_value(server.serverPort());
        if (!server.waitForNewConnection(10000))
            return;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        QByteArray request;
        while (!request.contains('\n') && socket->waitForReadyRead(5000))
            request += socket->readAll();
        answer(*socket);
        socket->waitForDisconnected(5000);
    }

    std::promise<int> m_portReady;
    int m_port = 0;
    std::thread m_thread;
};

long peakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::int32_t hello(EmulatorBackend& sdk, int port)
{
    sdk.DefinirPortaComunicacao(port);
    return sdk.DefinirParametrosComunicacao(u"52998224725", u"127.0.0.1", u"CHAVE", 0);
}

} // namespace

// A clock that sends one line for ever: the client stops at its bound with a broken answer, having read about
// the bound and held no more than that.
TEST(EmulatorBackendLimits, EndlessAnswerFailsAtTheBoundWithoutFillingTheMemory)
{
    std::atomic<qint64> sent{0};
    const long before = peakMemoryKb();
    {
        FakeClock clock([&](QTcpSocket& socket) {
            socket.write(R"({"id":1,"code":0,"erro":")");
            const QByteArray chunk(1024 * 1024, 'x');
            for (int i = 0; i < 256; ++i) { // up to 256 MB, if nobody stops reading
                if (socket.write(chunk) != chunk.size() || !socket.waitForBytesWritten(5000))
                    return;
                sent += chunk.size();
            }
        });
        EmulatorBackend sdk(20000);
        try {
            hello(sdk, clock.port());
            ADD_FAILURE() << "an endless answer was taken";
        } catch (const SdkError& e) {
            EXPECT_NE(std::string(e.what()).find("resposta maior que 16777216 bytes"), std::string::npos) << e.what();
        }
    }
    EXPECT_GE(sent, EmulatorTransport::kMaxResposta - 8 * 1024 * 1024) << "read up to the bound";
    EXPECT_LT(sent, 64 * 1024 * 1024) << "and stopped there";
    EXPECT_LT(peakMemoryKb() - before, 100 * 1024) << "peak memory grew by more than 100 MB";
}

// Answers in many pieces, and long ones under the bound, are read whole.
TEST(EmulatorBackendLimits, AnswersInPiecesAndLongAnswersUnderTheBoundAreRead)
{
    const QByteArray longAnswer = R"({"id":1,"code":0,"erro":")" + QByteArray(4 * 1024 * 1024, 'y') + "\"}\n";
    const std::vector<std::vector<QByteArray>> cases = {
        {R"({"id":1,)", R"("code")", ":0}", "\n"},
        {longAnswer.left(1000), longAnswer.mid(1000, 3 * 1024 * 1024), longAnswer.mid(1000 + 3 * 1024 * 1024)},
    };
    for (const auto& pieces : cases) {
        FakeClock clock([&](QTcpSocket& socket) {
            for (const QByteArray& piece : pieces) {
                socket.write(piece);
                socket.waitForBytesWritten(5000);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        EmulatorBackend sdk(5000);
        EXPECT_EQ(hello(sdk, clock.port()), 0) << pieces.size() << " pieces";
    }
}
