// The store's failure messages as texts to translate: message() renders the English source,
// text() the client's Russian once its translation is installed; arguments (paths, a line's
// contents) are never translated and are filled in one pass.

#include "store/Error.h"
#include "store/files/AdminPassword.h"
#include "store/files/Complaint.h"
#include "store/files/Layout.h"
#include "store/files/SharedFolder.h"

#include "support/Share.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs step and gives the store's failure it throws as a value, so that a table row can hold it
// beside its expected texts. An exception of another type is not caught here and ends the test.
store::StoreError caught(const std::function<void()>& step)
{
    try {
        step();
    } catch (const store::StoreError& error) {
        return error;
    }
    // A step that throws nothing has failed the test by now; the busy failure only gives the
    // function something to return, and its texts then fail the row's comparisons too.
    ADD_FAILURE() << "no failure";
    return store::StoreError::busy();
}

} // namespace

// Builds the fixtures that make real steps fail, then holds each failure's three readings against
// the table: message() and what() stay English while the translation is installed, text() is
// Russian.
TEST(StoreTexts, EachFailureReadsInEnglishAndInTheClientsRussian)
{
    // Has to come first and stop the test on failure: without the translation text() could not
    // give the Russian that the rows expect.
    ASSERT_TRUE(installClientTranslation()) << RAZEVE_CLIENT_QM;
    const TempShare share(false);
    // An empty regular file takes the lock's name in a share that is not laid out, so lock() below
    // finds a file where its folder belongs.
    share.write(store::SharedFolder::lockFileName(), "");
    const store::SharedFolder folder(share.root());
    const QString lock = share.path(store::SharedFolder::lockFileName());
    // A laid-out folder with a socket named like a profile, which init --group cannot open to
    // give it to the group.
    const TempShare laidOut;
    const QString socketPath = laidOut.path(QStringLiteral("Users/s.fil"));
    // Opening a socket's entry as a file fails with ENXIO, the "No such device or address" of the
    // row below, whoever runs the test; a file without permissions would not stop root.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address is zeroed, so copying one byte less than the array holds leaves the ending zero. A
    // longer path would be cut and the socket would lie at another name than socketPath, so the
    // temporary folder needs a short path.
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof(address.sun_path) - 1);
    // bind() makes the entry in the file system, and it stays there after the descriptor is
    // closed.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0)
        << socketPath.toStdString();
    ::close(listener);
    // The administrator password's folder where a file stands.
    const QString config = laidOut.path(QStringLiteral("Comms.fil/razeve/admin.conf"));

    struct Case {
        const char* what;
        // Held by value as a StoreError: the ComplaintError row too has to keep both of its texts
        // through that copy.
        store::StoreError error;
        QString english;
        QString russian;
    };
    // The steps given to caught() run while this array is built, so the fixtures above must stand
    // by then. The rows with %1 or %2 in an argument guard the filling: with "/s/%2.fil" put in
    // first and the reason in a second pass, the %2 inside the path would be replaced by the
    // reason. "Odd" has no translation and stays as it is inside the Russian sentence.
    const Case cases[] = {
        {"open, a reason of the C library",
         store::StoreError::open(QStringLiteral("/s/%2.fil"), store::systemReason(ENOENT)),
         QStringLiteral("Cannot open file \"/s/%2.fil\". No such file or directory"),
         QStringLiteral("Не удаётся открыть файл \"/s/%2.fil\". Нет такого файла или каталога")},
        {"create, a reason of the store",
         store::StoreError::create(QStringLiteral("/s/a.fil"), QStringLiteral("Is a symbolic link")),
         QStringLiteral("Cannot create file \"/s/a.fil\". Is a symbolic link"),
         QStringLiteral("Не удаётся создать файл \"/s/a.fil\". Это символическая ссылка")},
        {"create, a reason nobody translated",
         store::StoreError::create(QStringLiteral("/s/a.fil"), QStringLiteral("Odd")),
         QStringLiteral("Cannot create file \"/s/a.fil\". Odd"),
         QStringLiteral("Не удаётся создать файл \"/s/a.fil\". Odd")},
        {"integer, a line that looks like a translation and holds %1",
         store::StoreError::integer(QStringLiteral("Is a directory %1")),
         QStringLiteral("'Is a directory %1' is not a valid integer value"),
         QStringLiteral("'Is a directory %1' не является допустимым целым числом")},
        {"busy", store::StoreError::busy(),
         QStringLiteral("The shared folder is busy with another participant. Nothing was written, try again"),
         QStringLiteral("Общая папка занята другим участником. Ничего не записано, попробуйте ещё раз")},
        {"a file at the lock's name", caught([&] { (void)folder.lock(); }),
         QStringLiteral(
             "The shared folder cannot be locked: in place of the lock folder \"%1\" there is a regular file. "
             "Nothing was written; remove it from the shared folder")
             .arg(lock),
         QStringLiteral("Общую папку нельзя заблокировать: на месте папки блокировки \"%1\" лежит обычный файл. "
                        "Ничего не записано; уберите его из общей папки")
             .arg(lock)},
        {"a complaint stopped at the counter",
         store::ComplaintError(store::ComplaintError::Step::Counter, store::StoreError::integer(QStringLiteral("abc"))),
         QStringLiteral("The complaint was written into the chat, but not into the participant's profile nor the "
                        "complaints journal. 'abc' is not a valid integer value"),
         QStringLiteral("Жалоба записана в чат, но не в профиль собеседника и не в журнал жалоб. "
                        "'abc' не является допустимым целым числом")},
        {"a send whose profile save lost the lock after the append",
         store::StoreError::afterWrites(
             store::Text::of(QStringLiteral("The message was written, but the count of messages written in the "
                                            "profile was not raised; do not send it again")),
             store::StoreError::lockLost()),
         QStringLiteral("The message was written, but the count of messages written in the profile was not raised; do "
                        "not send it again. The lock of the shared folder was lost (this computer or the network "
                        "stopped for long, and another participant took the folder)"),
         QStringLiteral("Сообщение записано, но счётчик написанных сообщений в профиле не увеличен; не отправляйте его "
                        "снова. Блокировка общей папки потеряна (этот компьютер или сеть надолго остановились, и папку "
                        "занял другой участник)")},
        {"a wait given up as the program ends", store::StoreError::cancelled(),
         QStringLiteral("The wait for the shared folder was given up as the program ends. Nothing was written"),
         QStringLiteral("Ожидание общей папки прервано: программа завершается. Ничего не записано")},
        {"a profile init --group cannot give to the group",
         caught([&] { (void)store::layout::shareWithGroup(laidOut.root(), unsigned(::getegid()), false); }),
         QStringLiteral("Cannot change the group and mode of \"%1\". No such device or address").arg(socketPath),
         QStringLiteral("Не удаётся сменить группу и режим \"%1\". Нет такого устройства или адреса").arg(socketPath)},
        {"the administrator password's folder", caught([&] { store::AdminPassword(config).set(QStringLiteral("pw")); }),
         QStringLiteral("Cannot create file \"%1\". Cannot create the folder %2")
             .arg(config, laidOut.path(QStringLiteral("Comms.fil/razeve"))),
         QStringLiteral("Не удаётся создать файл \"%1\". Не удаётся создать папку %2")
             .arg(config, laidOut.path(QStringLiteral("Comms.fil/razeve")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error.message(), c.english);
        EXPECT_EQ(c.error.text(), c.russian);
        // what() gives bytes, so it is compared with the English text as UTF-8.
        EXPECT_STREQ(c.error.what(), c.english.toUtf8().constData());
    }
}
