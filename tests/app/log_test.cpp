/*
 * Checks how one history line is worded and where it goes. linhaDoHistorico turns a time and a
 * message into a single line, and Gravalog hands that line to the view and, with debug on, appends
 * it to the day's log file. The fixture's time source, m_time, decides both the time shown and the
 * file's date, so the tests move it by hand. Trouble with the file must not keep the line from the
 * view.
 */
#include "app/activitylog.h"
#include "support/appfixture.h"
#include "support/processtimezone.h"

#include <QDir>
#include <QFile>

using namespace topdata;
using namespace topdata::test;

namespace {

// Milliseconds are padded to three digits after a comma, so 7 ms reads "007". An empty message
// still keeps the " - " separator.
TEST(HistoryLine, TimeOfDayThenMessage)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 31, 7, 250));
    EXPECT_EQ(linhaDoHistorico(t, QStringLiteral("Tudo sincronizado")), QStringLiteral("09:31:07,250 - Tudo sincronizado"));
    EXPECT_EQ(linhaDoHistorico(QDateTime(QDate(2024, 3, 5), QTime(23, 5, 0, 7)), QString()),
              QStringLiteral("23:05:00,007 - "));
}

// Each control character or line separator is replaced by one space of its own, without merging:
// "\r\n" gives two spaces, and an escape sequence loses just its first character, leaving "[2J" as
// text. The row with the zero character passes its length, 3, because otherwise the string would
// end at the zero.
TEST(HistoryLine, ControlCharactersAndSeparatorsBecomeSpaces)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 31, 7, 250));
    const struct {
        QString message;
        QString expected;
    } casos[] = {
        {QStringLiteral("ANA\n09:31:08,000 - Tudo sincronizado"),
         QStringLiteral("ANA 09:31:08,000 - Tudo sincronizado")},
        {QStringLiteral("a\r\nb\rc"), QStringLiteral("a  b c")},
        {QStringLiteral("a\tb\x1b[2Jc\x7f"), QStringLiteral("a b [2Jc ")},
        {QStringView(u"a\u0085b\u2028c\u2029d").toString(), QStringLiteral("a b c d")},
        {QStringView(u"a\0b", 3).toString(), QStringLiteral("a b")},
        {QStringLiteral("José · ção – ok"), QStringLiteral("José · ção – ok")}, // printable text stays
    };
    for (const auto& c : casos)
        EXPECT_EQ(linhaDoHistorico(t, c.message), QStringLiteral("09:31:07,250 - ") + c.expected) << qPrintable(c.expected);
}

class ActivityLog : public AppFixture {
protected:
    // The fixture's time starts at 09:31:07,250 on 2026-12-15, so lines land in this file until a
    // test moves m_time.
    QString todaysLog() const { return path(QStringLiteral("log_2026-12-15.txt")); }
    // Gives empty bytes when the file cannot be opened, so an absent file and an empty one look
    // the same here. A test that cares about the difference must ask QFile::exists.
    QByteArray readLog() const
    {
        QFile f(todaysLog());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Changes one member on a copy of the current settings and sets the whole copy back, which
    // leaves the fixture's other settings as they were.
    void debugLigado()
    {
        Settings s = core().settings();
        s.debug = true;
        core().setSettings(s);
    }
};

TEST_F(ActivityLog, DebugOffWritesNoFile)
{
    core().Gravalog(QStringLiteral("Tudo sincronizado"));
    EXPECT_EQ(m_view.history, QStringList{QStringLiteral("09:31:07,250 - Tudo sincronizado")});
    EXPECT_FALSE(QFile::exists(todaysLog()));
}

TEST_F(ActivityLog, DebugOnAppendsWindows1252LinesWithCrLf)
{
    {
        // The inner block closes this file before Gravalog runs, so its bytes are on disk and the
        // new lines have something to follow.
        QFile earlier(todaysLog()); // a file from an earlier run of the same day
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("08:00:00,000 - antes\r\n");
    }
    debugLigado();
    core().Gravalog(QStringLiteral("Criando tabela ç"));
    m_time.current = m_time.current.addSecs(1);
    core().Gravalog(QStringLiteral("Exceção"));
    // In Windows-1252 "ç" is the single byte E7 and "ã" is E3. Written as UTF-8, each would take
    // two bytes and the comparison would fail.
    EXPECT_EQ(readLog(), QByteArray("08:00:00,000 - antes\r\n"
                                    "09:31:07,250 - Criando tabela \xe7\r\n"
                                    "09:31:08,250 - Exce\xe7\xe3o\r\n"));
}

// The message imitates a complete second line, time included. Both the view and the file must
// receive it as one line, with the carriage return and the line feed turned into two spaces.
TEST_F(ActivityLog, ALineBreakInsideAValueCannotForgeALine)
{
    debugLigado();
    core().Gravalog(QStringLiteral("Enviando 1 - ANA\r\n09:31:07,250 - Tudo sincronizado"));
    EXPECT_EQ(m_view.history,
              QStringList{QStringLiteral("09:31:07,250 - Enviando 1 - ANA  09:31:07,250 - Tudo sincronizado")});
    EXPECT_EQ(readLog(), QByteArray("09:31:07,250 - Enviando 1 - ANA  09:31:07,250 - Tudo sincronizado\r\n"));
}

TEST_F(ActivityLog, EachLineGoesToTheFileOfItsOwnDay)
{
    debugLigado();
    // The two lines are 2 ms apart across midnight, with no restart between them, so the file name
    // has to be worked out again for the second one.
    m_time.current = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59, 999));
    core().Gravalog(QStringLiteral("antes"));
    m_time.current = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0, 1));
    core().Gravalog(QStringLiteral("depois"));
    EXPECT_EQ(readLog(), QByteArray("23:59:59,999 - antes\r\n"));
    QFile next(path(QStringLiteral("log_2026-12-16.txt")));
    ASSERT_TRUE(next.open(QIODevice::ReadOnly));
    EXPECT_EQ(next.readAll(), QByteArray("00:00:00,001 - depois\r\n"));
}

// Whatever zone the time source gives the line's time in, the line shows the local time and goes in
// the file of its local date: just before and just after local midnight, which is not UTC's.
TEST_F(ActivityLog, TheFileIsTheLinesLocalDate)
{
    const struct {
        const char* fuso;
        // The instant as the time source gives it, in UTC or at a fixed offset. For São Paulo,
        // three hours behind, 01:30 UTC on the 16th is 22:30 on the 15th, so the line belongs to
        // the earlier day's file.
        QDateTime quando;
        const char* arquivo;
        QByteArray linha;
    } casos[] = {
        {"America/Sao_Paulo", QDateTime(QDate(2026, 12, 16), QTime(1, 30), Qt::UTC), "log_2026-12-15.txt",
         "22:30:00,000 - linha\r\n"},
        {"Asia/Tokyo", QDateTime(QDate(2026, 12, 15), QTime(14, 59, 59, 900), Qt::UTC), "log_2026-12-15.txt",
         "23:59:59,900 - linha\r\n"},
        {"Asia/Tokyo", QDateTime(QDate(2026, 12, 15), QTime(15, 0, 0, 100), Qt::UTC), "log_2026-12-16.txt",
         "00:00:00,100 - linha\r\n"},
        {"Europe/Berlin", QDateTime(QDate(2026, 10, 24), QTime(23, 59, 59, 900), Qt::OffsetFromUTC, 2 * 3600),
         "log_2026-10-24.txt", "23:59:59,900 - linha\r\n"},
        // The night the clocks go back: 22:30 UTC is 00:30 of the 25th in summer time.
        {"Europe/Berlin", QDateTime(QDate(2026, 10, 24), QTime(22, 30), Qt::UTC), "log_2026-10-25.txt",
         "00:30:00,000 - linha\r\n"},
    };
    debugLigado();
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.fuso) + " " + c.quando.toString(Qt::ISODateWithMs).toStdString());
        // Clears the logs of the previous row, since several rows share a file name and the folder
        // listing below must show what this row alone wrote.
        for (const QString& antigo : QDir(path(QString())).entryList({QStringLiteral("log_*.txt")}))
            ASSERT_TRUE(QFile::remove(path(antigo)));
        // Declared ahead of Gravalog, so the line is written with this zone in force.
        ProcessTimeZone fuso(c.fuso);
        m_time.current = c.quando;
        core().Gravalog(QStringLiteral("linha"));
        // Comparing the whole listing also catches a second file made under the UTC date.
        EXPECT_EQ(QDir(path(QString())).entryList({QStringLiteral("log_*.txt")}), QStringList{c.arquivo});
        QFile f(path(QString::fromLatin1(c.arquivo)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.linha);
    }
}

TEST_F(ActivityLog, UnwritableFileStillShowsTheLine)
{
    // A directory in the file's place cannot be opened for writing, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(todaysLog()));
    debugLigado();
    core().Gravalog(QStringLiteral("Tudo sincronizado"));
    // A second call shows that the first failed write does not stop later lines from reaching the
    // view.
    core().Gravalog(QStringLiteral("segunda"));
    EXPECT_EQ(m_view.messages(), (QStringList{QStringLiteral("Tudo sincronizado"), QStringLiteral("segunda")}));
}

TEST_F(ActivityLog, MissingFolderIsIgnored)
{
    debugLigado();
    // A folder that was not created. The line must still arrive in the view.
    core().vlCaminho = path(QStringLiteral("nao-existe/"));
    core().Gravalog(QStringLiteral("Tudo sincronizado"));
    EXPECT_EQ(m_view.messages(), QStringList{QStringLiteral("Tudo sincronizado")});
}

} // namespace
