<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ShareText</name>
    <message>
        <source>Usage: razeve-share admin-password [--config FILE] [--remove]

Reads the new administrator password from standard input, one line (asked
twice and not echoed on a terminal), and stores only its salted Argon2id hash
in FILE, by default %1. Letter case and blanks count;
only the line end is taken off.
  --remove  Remove the password: the administrator gate then opens nothing.</source>
        <translation>Использование: razeve-share admin-password [--config ФАЙЛ] [--remove]

Читает новый пароль администратора со стандартного ввода, одной строкой (на
терминале спрашивает дважды и не показывает), и хранит в ФАЙЛЕ, по умолчанию
%1, только его хеш Argon2id с солью. Регистр букв и пробелы
учитываются; отбрасывается только конец строки.
  --remove  Удалить пароль: вход администратора тогда не открывает ничего.</translation>
    </message>
    <message>
        <source>New administrator password: </source>
        <translation>Новый пароль администратора: </translation>
    </message>
    <message>
        <source>no password on standard input; nothing was changed</source>
        <translation>на стандартном вводе нет пароля; ничего не изменено</translation>
    </message>
    <message>
        <source>the password is empty; nothing was changed</source>
        <translation>пароль пуст; ничего не изменено</translation>
    </message>
    <message>
        <source>Repeat the password: </source>
        <translation>Повторите пароль: </translation>
    </message>
    <message>
        <source>the two passwords differ; nothing was changed</source>
        <translation>пароли не совпадают; ничего не изменено</translation>
    </message>
    <message>
        <source>the password is not valid UTF-8 text; nothing was changed</source>
        <translation>пароль — не текст в UTF-8; ничего не изменено</translation>
    </message>
    <message>
        <source>admin-password: --config needs a file name</source>
        <translation>admin-password: после --config нужно имя файла</translation>
    </message>
    <message>
        <source>admin-password: unknown argument &quot;%1&quot;</source>
        <translation>admin-password: неизвестный аргумент «%1»</translation>
    </message>
    <message>
        <source>The administrator password was removed from %1.</source>
        <translation>Пароль администратора удалён из %1.</translation>
    </message>
    <message>
        <source>No administrator password was set in %1; nothing to remove.</source>
        <translation>В %1 пароль администратора не задан; удалять нечего.</translation>
    </message>
    <message>
        <source>The administrator password was stored, as a salted hash, in %1.</source>
        <translation>Пароль администратора сохранён (хешем с солью) в %1.</translation>
    </message>
    <message>
        <source>Usage: razeve-share check DIR

Reports, one line each, what would make clients fail in the shared folder DIR
and what to do about it; tries in a temporary folder inside DIR what the lock
and the chat log rely on from the file system. Exit code 0 when nothing is
found, 1 when something is.</source>
        <translation>Использование: razeve-share check DIR

Сообщает, по строке на каждую, что помешает клиентам в общей папке DIR, и что
с этим делать; во временной папке внутри DIR проверяет, на что блокировка и
журнал чата полагаются в файловой системе. Код выхода 0, если ничего не найдено,
1, если найдено.</translation>
    </message>
    <message>
        <source>%1: unknown option &quot;%2&quot;</source>
        <translation>%1: неизвестный параметр «%2»</translation>
    </message>
    <message>
        <source>%1: no folder given (usage: razeve-share %2)</source>
        <translation>%1: не указана папка (использование: razeve-share %2)</translation>
    </message>
    <message>
        <source>%1: give exactly one folder (usage: razeve-share %2)</source>
        <translation>%1: укажите ровно одну папку (использование: razeve-share %2)</translation>
    </message>
    <message>
        <source>Usage: razeve-share COMMAND [ARGUMENTS]

Sets up and checks the shared folder that Razeve-Chat clients work in.

Commands:
  init [--group GROUP [--others-read]] DIR
                Lay out DIR as a shared folder: create DIR and DIR/Users when
                missing, then Users/Default.fil, Comms.fil, Banner.fil and
                History.fil where no file of that name exists in any letter
                case. Never overwrites a file. Then checks the folder as
                &quot;check&quot; does.
                With --group (an existing group made for the chat), the folder
                is laid out for every member of GROUP: DIR and DIR/Users get
                the group, the setgid bit (files created in them keep the
                group) and mode 2770, every .fil file the group and mode 0660:
                no account outside the group reads the profiles, which hold
                passwords in clear. --others-read gives 2775 and 0664 instead.
                Run it as root or as the owner of the files, a member of GROUP.
                Without --group, a folder of root&apos;s is refused: no member
                could write it.
  check DIR     Report, one line each, what would make clients fail in DIR,
                and what to do about it: missing or damaged files, symbolic
                and hard links (clients never follow a link inside DIR),
                temporary files a stopped client left, profiles other accounts
                may read, a mount whose mkdir, rename or append the clients
                cannot rely on, and, when DIR is shared with a group, every
                folder or .fil file its group cannot read or write. Run by a
                member (not root), it also reports what that member cannot
                read or write; run as root, it names the group&apos;s members.
  admin-password [--config FILE] [--remove]
                Set the administrator password (read from standard input,
                stored only as a salted hash) or remove it. FILE defaults
                to %1.
  help, -h, --help     Show this text (after a command: that command&apos;s).
  -V, --version        Show the version.

Exit codes:
  0  done; for &quot;check&quot;: no problem found
  1  the operation failed, or &quot;check&quot; found problems
  2  wrong command line; nothing was done</source>
        <translation>Использование: razeve-share КОМАНДА [АРГУМЕНТЫ]

Готовит и проверяет общую папку, в которой работают клиенты Razeve-Chat.

Команды:
  init [--group ГРУППА [--others-read]] DIR
                Подготовить DIR как общую папку: создать DIR и DIR/Users, если
                их нет, затем Users/Default.fil, Comms.fil, Banner.fil и
                History.fil, если файла с таким именем нет ни в каком регистре.
                Никогда не перезаписывает файлы. Затем проверяет папку
                так же, как &quot;check&quot;.
                С --group (существующая группа, созданная для чата) папка
                готовится для всех членов ГРУППЫ: DIR и DIR/Users получают
                группу, бит setgid (созданные в них файлы сохраняют группу)
                и режим 2770, каждый файл .fil — группу и режим 0660: никто
                вне группы не читает профили, а в них пароли открытым текстом.
                --others-read даёт вместо этого 2775 и 0664.
                Запускайте от root или от владельца файлов, члена ГРУППЫ.
                Без --group папка, принадлежащая root, отвергается: ни один
                участник не смог бы в неё писать.
  check DIR     Сообщить, по строке на каждую, что помешает клиентам в DIR и
                что с этим делать: отсутствующие или повреждённые файлы,
                символические и жёсткие ссылки (клиенты не переходят по ссылкам
                внутри DIR), временные файлы, оставленные остановленным
                клиентом, профили, которые могут читать чужие учётные записи,
                монтирование, на mkdir, rename или дозапись которого клиенты
                не могут полагаться, и, если DIR отдана группе, каждую папку
                или файл .fil, которые группа не может читать или изменять.
                Запущенная участником (не root), сообщает и то, что не может
                читать или изменять он сам; запущенная от root, называет
                членов группы.
  admin-password [--config ФАЙЛ] [--remove]
                Задать пароль администратора (читается со стандартного ввода,
                хранится только хешем с солью) или удалить его. ФАЙЛ по
                умолчанию — %1.
  help, -h, --help     Показать эту справку (после команды — справку команды).
  -V, --version        Показать версию.

Коды выхода:
  0  готово; для &quot;check&quot;: проблем нет
  1  операция не удалась, или &quot;check&quot; нашла проблемы
  2  неверная командная строка; ничего не сделано</translation>
    </message>
    <message>
        <source>Usage: razeve-share init [--group GROUP [--others-read]] DIR

Lays out DIR as a shared folder and keeps every file that exists, then checks it.
  --group GROUP   give DIR, DIR/Users and every .fil file to GROUP (a group made
                  for the chat): folders 2770 with the setgid bit, files 0660
  --others-read   with --group: let accounts outside the group read (2775, 0664);
                  they could then read the passwords in the profiles</source>
        <translation>Использование: razeve-share init [--group ГРУППА [--others-read]] DIR

Готовит DIR как общую папку, сохраняя все существующие файлы, затем проверяет её.
  --group ГРУППА  отдать DIR, DIR/Users и каждый файл .fil ГРУППЕ (группе, созданной
                  для чата): папки 2770 с битом setgid, файлы 0660
  --others-read   вместе с --group: разрешить чтение тем, кто вне группы (2775, 0664);
                  они смогут тогда читать пароли в профилях</translation>
    </message>
    <message>
        <source>init: --group needs a group name or number</source>
        <translation>init: после --group нужно имя или номер группы</translation>
    </message>
    <message>
        <source>init: --others-read goes with --group</source>
        <translation>init: --others-read указывается вместе с --group</translation>
    </message>
    <message>
        <source>init: there is no group &quot;%1&quot;</source>
        <translation>init: группы «%1» нет</translation>
    </message>
    <message>
        <source>razeve-share: init: &quot;%1&quot; is no group to share a chat in (root&apos;s, a system group or one account&apos;s own). Create one for the chat: groupadd razeve-chat, then usermod -aG razeve-chat NAME for each member (who must then log out and log in again), then razeve-share init --group razeve-chat %2</source>
        <translation>razeve-share: init: «%1» — неподходящая группа для чата (группа root, системная группа или личная группа одной учётной записи). Создайте группу для чата: groupadd razeve-chat, затем usermod -aG razeve-chat ИМЯ для каждого участника (после этого ему нужно выйти из системы и войти снова), затем razeve-share init --group razeve-chat %2</translation>
    </message>
    <message>
        <source>created %1</source>
        <translation>создано: %1</translation>
    </message>
    <message>
        <source>%1: every file exists; nothing was written.</source>
        <translation>%1: все файлы есть; ничего не записано.</translation>
    </message>
    <message>
        <source>gave %1 to group %2</source>
        <translation>передано группе %2: %1</translation>
    </message>
    <message>
        <source>razeve-share: init: %1.</source>
        <translation>razeve-share: init: %1.</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>не указана команда</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot;</source>
        <translation>неизвестная команда «%1»</translation>
    </message>
    <message>
        <source>Run &quot;razeve-share --help&quot; for the commands.</source>
        <translation>Список команд: razeve-share --help</translation>
    </message>
    <message>
        <source>%1: no problems found.</source>
        <translation>%1: проблем не найдено.</translation>
    </message>
    <message>
        <source>%1: %2 problem(s) found.</source>
        <translation>%1: найдено проблем: %2.</translation>
    </message>
    <message>
        <source>Checked as root for the folder&apos;s group %1 (its members: %2): what the group may read and write.</source>
        <translation>Проверено от root для группы папки %1 (её члены: %2): что группа может читать и изменять.</translation>
    </message>
    <message>
        <source>none yet</source>
        <translation>пока нет</translation>
    </message>
    <message>
        <source>Checked as root: the folder is shared with no group, so only its owner %1 can use it.</source>
        <translation>Проверено от root: папка не отдана никакой группе, работать в ней может только её владелец %1.</translation>
    </message>
    <message>
        <source>Only root or the owner of a file may change its group and mode: run &quot;razeve-share init --group %1 %2&quot; as root.</source>
        <translation>Менять группу и режим файла может только root или владелец файла: выполните «razeve-share init --group %1 %2» от имени root.</translation>
    </message>
    <message>
        <source>Unix modes, owners and groups are not checked here: on this system the share&apos;s own access rights decide, and the check tries what this account may read and write.</source>
        <translation>Права доступа, владельцы и группы Юникса здесь не проверяются: в этой системе решают права самого общего ресурса, а проверка пробует, что эта учётная запись может читать и записывать.</translation>
    </message>
</context>
<context>
    <name>store</name>
    <message>
        <source>The complaint was not written: not into the chat, the profile or the complaints journal</source>
        <translation>Жалоба не записана: ни в чат, ни в профиль, ни в журнал жалоб</translation>
    </message>
    <message>
        <source>The complaint was written into the chat, but not into the participant&apos;s profile nor the complaints journal</source>
        <translation>Жалоба записана в чат, но не в профиль собеседника и не в журнал жалоб</translation>
    </message>
    <message>
        <source>The complaint was written into the chat and the participant&apos;s profile, but not into the complaints journal</source>
        <translation>Жалоба записана в чат и в профиль собеседника, но не в журнал жалоб</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>Нет такого файла или каталога</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Отказано в доступе</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Операция не позволена</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>Это каталог</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Это не каталог</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Файл существует</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>На устройстве не осталось свободного места</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Превышена дисковая квота</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Файловая система доступна только для чтения</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Файл слишком велик</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Слишком длинное имя файла</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Слишком много уровней символьных ссылок</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Устройство или ресурс занято</translation>
    </message>
    <message>
        <source>Text file busy</source>
        <translation>Текстовый файл занят</translation>
    </message>
    <message>
        <source>Resource temporarily unavailable</source>
        <translation>Ресурс временно недоступен</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Ошибка ввода/вывода</translation>
    </message>
    <message>
        <source>Stale file handle</source>
        <translation>Устаревший дескриптор файла</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Слишком много открытых файлов</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>Невозможно выделить память</translation>
    </message>
    <message>
        <source>Invalid argument</source>
        <translation>Недопустимый аргумент</translation>
    </message>
    <message>
        <source>Operation not supported</source>
        <translation>Операция не поддерживается</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>Функция не реализована</translation>
    </message>
    <message>
        <source>Connection timed out</source>
        <translation>Время ожидания соединения истекло</translation>
    </message>
    <message>
        <source>Transport endpoint is not connected</source>
        <translation>Конечная точка передачи не подсоединена</translation>
    </message>
    <message>
        <source>Software caused connection abort</source>
        <translation>Программа вызвала прерывание соединения</translation>
    </message>
    <message>
        <source>Host is down</source>
        <translation>Узел не работает</translation>
    </message>
    <message>
        <source>No route to host</source>
        <translation>Нет маршрута до узла</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Неизвестная ошибка</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Не удаётся открыть файл &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>Не удаётся создать файл &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; не является допустимым целым числом</translation>
    </message>
    <message>
        <source>The shared folder is busy with another participant. Nothing was written, try again</source>
        <translation>Общая папка занята другим участником. Ничего не записано, попробуйте ещё раз</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Не обычный файл</translation>
    </message>
    <message>
        <source>Is a symbolic link</source>
        <translation>Это символическая ссылка</translation>
    </message>
    <message>
        <source>Hard link to a file of another owner</source>
        <translation>Жёсткая ссылка на файл другого владельца</translation>
    </message>
    <message>
        <source>a regular file</source>
        <translation>обычный файл</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>символическая ссылка</translation>
    </message>
    <message>
        <source>a named pipe (FIFO)</source>
        <translation>именованный канал (FIFO)</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>сокет</translation>
    </message>
    <message>
        <source>a device file</source>
        <translation>файл устройства</translation>
    </message>
    <message>
        <source>something that is not a folder</source>
        <translation>не папка</translation>
    </message>
    <message>
        <source>no right to write into the shared folder</source>
        <translation>нет прав на запись в общую папку</translation>
    </message>
    <message>
        <source>the shared folder is open for reading only</source>
        <translation>общая папка открыта только для чтения</translation>
    </message>
    <message>
        <source>the shared folder does not exist</source>
        <translation>общей папки нет</translation>
    </message>
    <message>
        <source>the shared folder is not a folder</source>
        <translation>общая папка — не папка</translation>
    </message>
    <message>
        <source>The shared folder cannot be locked: in place of the lock folder &quot;%1&quot; there is %2. Nothing was written; remove it from the shared folder</source>
        <translation>Общую папку нельзя заблокировать: на месте папки блокировки &quot;%1&quot; лежит %2. Ничего не записано; уберите его из общей папки</translation>
    </message>
    <message>
        <source>The shared folder cannot be locked: the lock folder &quot;%1&quot; could not be created (%2). Nothing was written</source>
        <translation>Общую папку нельзя заблокировать: не удалось создать папку блокировки &quot;%1&quot; (%2). Ничего не записано</translation>
    </message>
    <message>
        <source>The shared folder cannot be locked: the lock folder &quot;%1&quot;, left by a participant who no longer works, could not be removed (%2). Nothing was written</source>
        <translation>Общую папку нельзя заблокировать: папку блокировки &quot;%1&quot;, оставленную участником, который больше не работает, не удалось убрать (%2). Ничего не записано</translation>
    </message>
    <message>
        <source>Visitor</source>
        <translation>Посетитель</translation>
    </message>
    <message>
        <source>Acquaintance</source>
        <translation>Знакомый</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Chatter</source>
        <translation>Чатер</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Мастер</translation>
    </message>
    <message>
        <source>Erudite</source>
        <translation>Эрудит</translation>
    </message>
    <message>
        <source>Pro</source>
        <translation>Профи</translation>
    </message>
    <message>
        <source>Guru</source>
        <translation>Гуру</translation>
    </message>
    <message>
        <source>Leader</source>
        <translation>Лидер</translation>
    </message>
    <message>
        <source>Unreal!</source>
        <translation>Нереальный!</translation>
    </message>
    <message>
        <source>Ideal!!!</source>
        <translation>Идеал!!!</translation>
    </message>
    <message>
        <source>Guest</source>
        <translation>Гость</translation>
    </message>
    <message>
        <source>The shared folder cannot be locked: the owner could not be written into the lock folder &quot;%1&quot; (%2). Nothing was written</source>
        <translation>Общую папку нельзя заблокировать: в папку блокировки &quot;%1&quot; не удалось записать владельца (%2). Ничего не записано</translation>
    </message>
    <message>
        <source>computer %1</source>
        <translation>компьютер %1</translation>
    </message>
    <message>
        <source>%1, computer %2</source>
        <translation>%1, компьютер %2</translation>
    </message>
    <message>
        <source>The shared folder is busy with another participant (%1). Nothing was written, try again</source>
        <translation>Общая папка занята другим участником (%1). Ничего не записано, попробуйте ещё раз</translation>
    </message>
    <message>
        <source>The lock of the shared folder was lost (this computer or the network stopped for long, and another participant took the folder). Nothing was written, try again</source>
        <translation>Блокировка общей папки потеряна (этот компьютер или сеть надолго остановились, и папку занял другой участник). Ничего не записано, попробуйте ещё раз</translation>
    </message>
    <message>
        <source>the disk of the shared folder is full, no space is left</source>
        <translation>диск общей папки заполнен, места нет</translation>
    </message>
    <message>
        <source>the disk quota of the shared folder is used up</source>
        <translation>исчерпана квота на диске общей папки</translation>
    </message>
    <message>
        <source>the file is too large: the file size limit is exceeded</source>
        <translation>файл слишком большой: превышен предел размера файла</translation>
    </message>
    <message>
        <source>The disk of the shared folder is full, no space is left</source>
        <translation>Диск общей папки заполнен, места нет</translation>
    </message>
    <message>
        <source>The disk quota of the shared folder is used up</source>
        <translation>Исчерпана квота на диске общей папки</translation>
    </message>
    <message>
        <source>The shared folder is open for reading only</source>
        <translation>Общая папка открыта только для чтения</translation>
    </message>
    <message>
        <source>The file is too large: the file size limit is exceeded</source>
        <translation>Файл слишком большой: превышен предел размера файла</translation>
    </message>
    <message>
        <source>The shared folder &quot;%1&quot; is no longer reachable. Nothing was written</source>
        <translation>Общая папка &quot;%1&quot; больше не доступна. Ничего не записано</translation>
    </message>
    <message>
        <source>The shared folder &quot;%1&quot; is no longer reachable</source>
        <translation>Общая папка &quot;%1&quot; больше не доступна</translation>
    </message>
    <message>
        <source>The write to the file &quot;%1&quot; was not confirmed (%2): what was added may be in the file already, do not repeat it</source>
        <translation>Запись в файл &quot;%1&quot; не подтверждена (%2): добавленное может уже быть в файле, не повторяйте его</translation>
    </message>
    <message>
        <source>The cryptographic library could not be initialised</source>
        <translation>Не удаётся запустить криптографическую библиотеку</translation>
    </message>
    <message>
        <source>Not enough memory to hash the password</source>
        <translation>Не хватает памяти, чтобы вычислить хеш пароля</translation>
    </message>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>Не удаётся создать папку %1</translation>
    </message>
    <message>
        <source>Cannot change the group and mode of &quot;%1&quot;. %2</source>
        <translation>Не удаётся сменить группу и режим &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>Нет такого устройства или адреса</translation>
    </message>
    <message>
        <source>The share removed the old file and refused the new one: the file is missing until it is written again</source>
        <translation>Общая папка удалила старый файл и не приняла новый: файла нет, пока его не запишут снова</translation>
    </message>
    <message>
        <source>The message may be in the chat already: look at the chat before sending it again</source>
        <translation>Сообщение, возможно, уже есть в чате: посмотрите в чат, прежде чем отправлять его снова</translation>
    </message>
    <message>
        <source>The message was written, but the count of messages written in the profile was not raised; do not send it again</source>
        <translation>Сообщение записано, но счётчик написанных сообщений в профиле не увеличен; не отправляйте его снова</translation>
    </message>
    <message>
        <source>The lock of the shared folder was lost (this computer or the network stopped for long, and another participant took the folder)</source>
        <translation>Блокировка общей папки потеряна (этот компьютер или сеть надолго остановились, и папку занял другой участник)</translation>
    </message>
    <message>
        <source>The wait for the shared folder was given up as the program ends. Nothing was written</source>
        <translation>Ожидание общей папки прервано: программа завершается. Ничего не записано</translation>
    </message>
    <message>
        <source>The complaint may be in the chat already (look at the chat before filing it again), but it was not written into the profile or the complaints journal</source>
        <translation>Жалоба, возможно, уже есть в чате (посмотрите в чат, прежде чем подавать её снова), но не записана ни в профиль собеседника, ни в журнал жалоб</translation>
    </message>
    <message>
        <source>The file is not the administrators&apos;: another account may have written it. An administrator sets the password again with razeve-share admin-password</source>
        <translation>Этот файл не принадлежит администраторам: его могла записать другая учётная запись. Администратор задаёт пароль заново командой razeve-share admin-password</translation>
    </message>
</context>
<context>
    <name>store::Finding</name>
    <message>
        <source>Save it again as Windows-1251 text with no byte-order mark, or restore it from a copy.</source>
        <translation>Сохраните его снова как текст Windows-1251 без метки порядка байтов или восстановите из копии.</translation>
    </message>
    <message>
        <source>Complete it to ten lines: state, points received, password, messages written, points removed, extra, home, e-mail, about, 1.</source>
        <translation>Дополните его до десяти строк: состояние, полученные очки, пароль, написанные сообщения, снятые очки, доп. поле, адрес, электронный адрес, о себе, 1.</translation>
    </message>
    <message>
        <source>Move it out of the shared folder.</source>
        <translation>Уберите его из общей папки.</translation>
    </message>
    <message>
        <source>you (%1) may not %2 %3 (owner %4, group %5, mode %6), so your client cannot work here</source>
        <translation>вы (%1) не можете %2 %3 (владелец %4, группа %5, режим %6), поэтому ваш клиент здесь работать не сможет</translation>
    </message>
    <message>
        <source>the shared folder %1 does not exist</source>
        <translation>общей папки %1 нет</translation>
    </message>
    <message>
        <source>Check the path, or lay the folder out with &quot;razeve-share init DIR&quot;.</source>
        <translation>Проверьте путь или подготовьте папку командой &quot;razeve-share init DIR&quot;.</translation>
    </message>
    <message>
        <source>Give the path of the shared folder itself.</source>
        <translation>Укажите путь к самой общей папке.</translation>
    </message>
    <message>
        <source>the shared folder cannot be listed or entered</source>
        <translation>общую папку нельзя открыть или просмотреть</translation>
    </message>
    <message>
        <source>the profile folder is missing; no client can register, and no client can work before it has Users/Default.fil</source>
        <translation>папки профилей нет; ни один клиент не может зарегистрироваться и ни один не может работать, пока нет Users/Default.fil</translation>
    </message>
    <message>
        <source>a file where the profile folder must be</source>
        <translation>файл на месте папки профилей</translation>
    </message>
    <message>
        <source>Move the file away, then run &quot;razeve-share init DIR&quot; to create the folder.</source>
        <translation>Уберите файл, затем выполните &quot;razeve-share init DIR&quot;, чтобы создать папку.</translation>
    </message>
    <message>
        <source>the profile folder cannot be listed or entered</source>
        <translation>папку профилей нельзя открыть или просмотреть</translation>
    </message>
    <message>
        <source>not a file, but %1 must be a file here</source>
        <translation>не файл, а здесь должен быть файл: %1</translation>
    </message>
    <message>
        <source>Move it away, then run &quot;razeve-share init DIR&quot; to create the file.</source>
        <translation>Уберите это, затем выполните &quot;razeve-share init DIR&quot;, чтобы создать файл.</translation>
    </message>
    <message>
        <source>missing: %1</source>
        <translation>нет файла: %1</translation>
    </message>
    <message>
        <source>A temporary file of it is left in its folder: move that back first (see its finding), before running &quot;razeve-share init DIR&quot;.</source>
        <translation>В его папке остался его временный файл: сначала верните его на место (см. его строку), потом выполняйте &quot;razeve-share init DIR&quot;.</translation>
    </message>
    <message>
        <source>the profile folder is a symbolic link to %1; clients never follow a link inside the shared folder, so no client can log in, register or work</source>
        <translation>папка профилей — символическая ссылка на %1; клиенты не переходят по ссылкам внутри общей папки, поэтому ни один клиент не может войти, зарегистрироваться или работать</translation>
    </message>
    <message>
        <source>Put the folder itself in its place: rm %2, then move the folder it points to there (mv %3 %2), or run &quot;razeve-share init DIR&quot; for a new one.</source>
        <translation>Поставьте на её место саму папку: rm %2, затем перенесите туда папку, на которую она указывает (mv %3 %2), или выполните &quot;razeve-share init DIR&quot; для новой.</translation>
    </message>
    <message>
        <source>a symbolic link to %1 in place of a line file; clients refuse to read, write or replace a file through a link</source>
        <translation>символическая ссылка на %1 на месте строчного файла; клиенты не читают, не пишут и не заменяют файл через ссылку</translation>
    </message>
    <message>
        <source>Put the file itself in its place (cp --remove-destination %3 %2), or remove the link (rm %2).</source>
        <translation>Поставьте на её место сам файл (cp --remove-destination %3 %2) или удалите ссылку (rm %2).</translation>
    </message>
    <message>
        <source>a symbolic link to %1; nothing inside the shared folder may be a link, clients never follow one</source>
        <translation>символическая ссылка на %1; внутри общей папки не должно быть ссылок, клиенты по ним не переходят</translation>
    </message>
    <message>
        <source>Remove it (rm %2), or put what it points to in its place.</source>
        <translation>Удалите её (rm %2) или поставьте на её место то, на что она указывает.</translation>
    </message>
    <message>
        <source>a folder named like a data file; clients cannot read or write this file</source>
        <translation>папка с именем файла данных; клиенты не могут читать или писать этот файл</translation>
    </message>
    <message>
        <source>neither a file nor a folder; clients cannot read or write it</source>
        <translation>ни файл, ни папка; клиенты не могут читать или писать его</translation>
    </message>
    <message>
        <source>the file has %1 names (hard links); under its other names, maybe outside the shared folder, the same file can be read and changed</source>
        <translation>у файла несколько имён (жёстких ссылок): %1; под другими именами, возможно вне общей папки, тот же файл можно читать и менять</translation>
    </message>
    <message>
        <source>When no client is writing, give it a file of its own: cp -p %2 %2.new &amp;&amp; mv %2.new %2</source>
        <translation>Когда ни один клиент не пишет, дайте ему собственный файл: cp -p %2 %2.new &amp;&amp; mv %2.new %2</translation>
    </message>
    <message>
        <source>a profile name holding &quot;\&quot; or &quot;:&quot;, which no client can log in to or look up</source>
        <translation>имя профиля содержит &quot;\&quot; или &quot;:&quot;: ни один клиент не может войти под этим именем или найти этот профиль</translation>
    </message>
    <message>
        <source>Rename the file so that its name holds neither character.</source>
        <translation>Переименуйте файл так, чтобы в имени не было этих знаков.</translation>
    </message>
    <message>
        <source>cannot be read (%1)</source>
        <translation>не читается (%1)</translation>
    </message>
    <message>
        <source>an empty temporary file (%1, %2) of %3, which is missing; a client stopped while creating it</source>
        <translation>пустой временный файл (%1, %2) файла %3, которого нет; клиент остановился, создавая его</translation>
    </message>
    <message>
        <source>Delete it: rm %4</source>
        <translation>Удалите его: rm %4</translation>
    </message>
    <message>
        <source>%3 is missing, but this temporary file (%1, %2) holds %6 as a client was writing it when it stopped</source>
        <translation>файла %3 нет, но этот временный файл (%1, %2) хранит %6 в том виде, в каком клиент записывал его, когда остановился</translation>
    </message>
    <message>
        <source>Move it back before a client starts a new file: mv -n %4 %5</source>
        <translation>Верните его на место, пока клиент не начал новый файл: mv -n %4 %5</translation>
    </message>
    <message>
        <source>a temporary file (%1, %2) of %3, left by a client that stopped while writing; %3 is no plain file</source>
        <translation>временный файл (%1, %2) файла %3, оставленный клиентом, который остановился во время записи; %3 — не обычный файл</translation>
    </message>
    <message>
        <source>Deal with %3 first (see its own finding), then move this file in its place or delete it (rm %4).</source>
        <translation>Сначала разберитесь с %3 (см. его строку), затем поставьте этот файл на его место или удалите (rm %4).</translation>
    </message>
    <message>
        <source>a temporary file (%1, %2) of %3, newer and larger than %3 (%7, %8): it may hold what %3 lost when a client stopped while writing</source>
        <translation>временный файл (%1, %2) файла %3, новее и больше, чем %3 (%7, %8): возможно, в нём то, что %3 потерял, когда клиент остановился во время записи</translation>
    </message>
    <message>
        <source>Compare them (diff %5 %4). When no client is writing, put it in place if it holds more (mv %4 %5), else delete it (rm %4).</source>
        <translation>Сравните их (diff %5 %4). Когда ни один клиент не пишет, поставьте его на место, если в нём больше (mv %4 %5), иначе удалите (rm %4).</translation>
    </message>
    <message>
        <source>a temporary file (%1, %2) of %3, left by a client that stopped while writing; it is larger than %3 (%7, %8), which is newer</source>
        <translation>временный файл (%1, %2) файла %3, оставленный клиентом, который остановился во время записи; он больше, чем %3 (%7, %8), который новее</translation>
    </message>
    <message>
        <source>Look into it first (diff %5 %4); then delete it: rm %4</source>
        <translation>Сначала посмотрите его (diff %5 %4); затем удалите: rm %4</translation>
    </message>
    <message>
        <source>a temporary file (%1, %2) of %3, left by a client that stopped while writing; %3 (%7, %8) is not smaller</source>
        <translation>временный файл (%1, %2) файла %3, оставленный клиентом, который остановился во время записи; %3 (%7, %8) не меньше</translation>
    </message>
    <message>
        <source>starts with a UTF-8 byte-order mark; clients show it as the letters &quot;п»ї&quot; and read the first line wrongly</source>
        <translation>начинается с метки порядка байтов UTF-8; клиенты показывают её буквами &quot;п»ї&quot; и неверно читают первую строку</translation>
    </message>
    <message>
        <source>starts with a UTF-16 byte-order mark: the file is UTF-16 text, which clients cannot read</source>
        <translation>начинается с метки порядка байтов UTF-16: файл — текст в UTF-16, клиенты не могут его прочесть</translation>
    </message>
    <message>
        <source>written in UTF-8; clients read Windows-1251 and show its Russian letters garbled</source>
        <translation>записан в UTF-8; клиенты читают Windows-1251 и показывают его русские буквы искажёнными</translation>
    </message>
    <message>
        <source>Convert it, e.g. iconv -f UTF-8 -t WINDOWS-1251, or restore it from a copy.</source>
        <translation>Перекодируйте его, например iconv -f UTF-8 -t WINDOWS-1251, или восстановите из копии.</translation>
    </message>
    <message>
        <source>holds a NUL byte (line %1 as an editor counts lines, byte %2); the file is damaged or not text</source>
        <translation>содержит байт NUL (строка %1 по счёту редактора, байт %2); файл повреждён или это не текст</translation>
    </message>
    <message>
        <source>Restore it from a copy, or remove the NUL bytes (e.g. tr -d &apos;\000&apos;).</source>
        <translation>Восстановите его из копии или удалите байты NUL (например, tr -d &apos;\000&apos;).</translation>
    </message>
    <message>
        <source>line %1 (%2) is &quot;%3&quot;, not an integer; every client that uses this profile fails</source>
        <translation>строка %1 (%2) — &quot;%3&quot;, а не целое число; каждый клиент, работающий с этим профилем, даёт сбой</translation>
    </message>
    <message>
        <source>Put a whole number there, e.g. 0 (the administrator&apos;s profile editor can do it).</source>
        <translation>Запишите туда целое число, например 0 (это умеет редактор профилей администратора).</translation>
    </message>
    <message>
        <source>profiles that differ only in letter case: %1; which one a client reaches depends on how the name is typed</source>
        <translation>профили, отличающиеся только регистром букв: %1; какой из них откроет клиент, зависит от того, как набрано имя</translation>
    </message>
    <message>
        <source>Keep one of them (merge the counters by hand if needed) and move the others out of the folder.</source>
        <translation>Оставьте один из них (при необходимости сложите счётчики вручную), остальные уберите из папки.</translation>
    </message>
    <message>
        <source>names that differ only in letter case: %1; clients may read one and write the other</source>
        <translation>имена, отличающиеся только регистром букв: %1; клиенты могут читать один файл, а писать другой</translation>
    </message>
    <message>
        <source>Keep the one that holds the data and move the others out of the folder.</source>
        <translation>Оставьте тот, в котором данные, остальные уберите из папки.</translation>
    </message>
    <message>
        <source>%1 in place of the clients&apos; lock folder; every step that writes a file fails at once</source>
        <translation>%1 на месте папки блокировки клиентов; каждый шаг, записывающий файл, сразу даёт сбой</translation>
    </message>
    <message>
        <source>Remove it (a lock file of an older version of the program is one): rm %2</source>
        <translation>Удалите это (таков, например, файл блокировки старой версии программы): rm %2</translation>
    </message>
    <message>
        <source>a lock folder held by process %1 on host &quot;%2&quot;, not refreshed for %3 seconds; its holder has stopped (clients take it over by themselves %4 seconds after its last refresh)</source>
        <translation>папка блокировки, которую держит процесс %1 на компьютере &quot;%2&quot;, не обновлялась %3 с; её владелец остановился (клиенты сами забирают её через %4 с после последнего обновления)</translation>
    </message>
    <message>
        <source>a lock folder without an owner record, not refreshed for %3 seconds; its holder has stopped (clients take it over by themselves %4 seconds after its last refresh)</source>
        <translation>папка блокировки без записи о владельце, не обновлялась %3 с; её владелец остановился (клиенты сами забирают её через %4 с после последнего обновления)</translation>
    </message>
    <message>
        <source>a lock folder a client moved aside and could not remove; no client uses it</source>
        <translation>папка блокировки, которую клиент отодвинул и не смог удалить; ни один клиент её не использует</translation>
    </message>
    <message>
        <source>the folder&apos;s group %1 may not %2 %3 (mode %4)</source>
        <translation>группа папки %1 не может %2 %3 (режим %4)</translation>
    </message>
    <message>
        <source>%3 belongs to group %7, not to the folder&apos;s group %1, whose members may not %2 it (mode %4)</source>
        <translation>принадлежит группе %7, а не группе папки %1, члены которой не могут %2 %3 (режим %4)</translation>
    </message>
    <message>
        <source>%3 belongs to group %7, not to the folder&apos;s group %1, whose members may not %2 it (mode %4); its folder has no setgid bit, so a file a member creates there gets that member&apos;s own group</source>
        <translation>принадлежит группе %7, а не группе папки %1, члены которой не могут %2 %3 (режим %4); у его папки нет бита setgid, поэтому файл, который там создаёт участник, получает собственную группу этого участника</translation>
    </message>
    <message>
        <source>%3 has the sticky bit: a member cannot replace a file another member created</source>
        <translation>у %3 стоит бит sticky: участник не может заменить файл, созданный другим участником</translation>
    </message>
    <message>
        <source>Your account is in the folder&apos;s group %7 since after this login: log out and log in again (or start a shell in the group: newgrp %7), then start the client again.</source>
        <translation>Ваша учётная запись добавлена в группу папки %7 уже после входа в систему: выйдите из системы и войдите снова (или откройте оболочку в группе: newgrp %7), затем запустите клиент снова.</translation>
    </message>
    <message>
        <source>the shared folder is open to group %1, %2; its members would read the passwords in the profiles, and no member should be added to it for the chat</source>
        <translation>общая папка открыта группе %1 (%2); её члены читали бы пароли в профилях, и никого не следует добавлять в неё ради чата</translation>
    </message>
    <message>
        <source>the shared folder belongs to root and is shared with no group (mode %1): no member&apos;s client can write in it</source>
        <translation>общая папка принадлежит root и не отдана никакой группе (режим %1): клиент участника не может в ней писать</translation>
    </message>
    <message>
        <source>every account on this machine may read this profile (mode %1), and a profile holds its password in clear</source>
        <translation>этот профиль может читать любая учётная запись на этом компьютере (режим %1), а пароль в профиле хранится открытым текстом</translation>
    </message>
    <message>
        <source>on this file system (%1) mkdir succeeds on a folder that exists, so the clients&apos; lock cannot keep two writers apart</source>
        <translation>в этой файловой системе (%1) mkdir удаётся для уже существующей папки, поэтому блокировка клиентов не может разделить двух пишущих</translation>
    </message>
    <message>
        <source>on this file system (%1) a rename without replace overwrote a file that exists, so a client could put a new file over another&apos;s</source>
        <translation>в этой файловой системе (%1) переименование без замены перезаписало существующий файл, поэтому клиент может записать новый файл поверх чужого</translation>
    </message>
    <message>
        <source>on this file system (%1) a write at the end of a file did not land at the end a fresh open sees, so lines of the chat log could overwrite each other</source>
        <translation>в этой файловой системе (%1) запись в конец файла оказалась не в том конце, который видит новое открытие, поэтому строки журнала чата могут затирать друг друга</translation>
    </message>
    <message>
        <source>on this file system (%1) a fresh stat does not see the new size of a file just written (cached attributes), so appends would overwrite lines other hosts wrote</source>
        <translation>в этой файловой системе (%1) новый stat не сразу видит новый размер только что записанного файла (кэш атрибутов), поэтому дозапись затирала бы строки других компьютеров</translation>
    </message>
    <message>
        <source>on this file system (%1) the test of what the lock and the chat log rely on failed (%3)</source>
        <translation>в этой файловой системе (%1) не удалась проверка того, на что полагаются блокировка и журнал чата (%3)</translation>
    </message>
    <message>
        <source>the shared folder is an rclone mount (%1): there mkdir of an existing folder succeeds and creating a file may be refused, so the lock cannot keep writers apart</source>
        <translation>общая папка — монтирование rclone (%1): там mkdir существующей папки удаётся, а создание файла может быть отвергнуто, поэтому блокировка не может разделить пишущих</translation>
    </message>
    <message>
        <source>1 byte</source>
        <translation>1 байт</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Б</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 КБ</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 МБ</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 ГБ</translation>
    </message>
    <message>
        <source>%1 TB</source>
        <translation>%1 ТБ</translation>
    </message>
    <message>
        <source>dated %1 s ahead of this machine&apos;s clock</source>
        <translation>дата на %1 с впереди часов этого компьютера</translation>
    </message>
    <message>
        <source>%1 s old</source>
        <translation>возраст %1 с</translation>
    </message>
    <message>
        <source>%1 min old</source>
        <translation>возраст %1 мин</translation>
    </message>
    <message>
        <source>%1 h old</source>
        <translation>возраст %1 ч</translation>
    </message>
    <message>
        <source>%1 days old</source>
        <translation>возраст %1 дн.</translation>
    </message>
    <message>
        <source>the chat log</source>
        <translation>журнал чата</translation>
    </message>
    <message>
        <source>the rating journal</source>
        <translation>журнал оценок</translation>
    </message>
    <message>
        <source>the complaint journal</source>
        <translation>журнал жалоб</translation>
    </message>
    <message>
        <source>the comments</source>
        <translation>комментарии</translation>
    </message>
    <message>
        <source>the version history</source>
        <translation>историю версий</translation>
    </message>
    <message>
        <source>the profile</source>
        <translation>профиль</translation>
    </message>
    <message>
        <source>the file</source>
        <translation>файл</translation>
    </message>
    <message>
        <source>enter</source>
        <translation>открывать</translation>
    </message>
    <message>
        <source>write</source>
        <translation>изменять</translation>
    </message>
    <message>
        <source>write or enter</source>
        <translation>изменять или открывать</translation>
    </message>
    <message>
        <source>read</source>
        <translation>читать</translation>
    </message>
    <message>
        <source>read or enter</source>
        <translation>читать или открывать</translation>
    </message>
    <message>
        <source>read or write</source>
        <translation>читать или изменять</translation>
    </message>
    <message>
        <source>read, write or enter</source>
        <translation>читать, изменять или открывать</translation>
    </message>
    <message>
        <source>the shared folder</source>
        <translation>общую папку</translation>
    </message>
    <message>
        <source>it</source>
        <translation>его</translation>
    </message>
    <message>
        <source>the profile every client works under until its first login</source>
        <translation>профиль, под которым работает каждый клиент до первого входа</translation>
    </message>
    <message>
        <source>the rating journal, which every button of the registration window loads</source>
        <translation>журнал оценок, который загружает каждая кнопка окна регистрации</translation>
    </message>
    <message>
        <source>the complaint journal, which every complaint loads</source>
        <translation>журнал жалоб, который загружает каждая жалоба</translation>
    </message>
    <message>
        <source>the version history, which the version history window loads</source>
        <translation>история версий, которую загружает окно истории версий</translation>
    </message>
    <message>
        <source>points received</source>
        <translation>полученные очки</translation>
    </message>
    <message>
        <source>messages written</source>
        <translation>написанные сообщения</translation>
    </message>
    <message>
        <source>points removed</source>
        <translation>снятые очки</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>символическая ссылка</translation>
    </message>
    <message>
        <source>a file</source>
        <translation>файл</translation>
    </message>
    <message>
        <source>a special file</source>
        <translation>особый файл</translation>
    </message>
    <message>
        <source>the group of root</source>
        <translation>это группа root</translation>
    </message>
    <message>
        <source>a system group with work of its own</source>
        <translation>это системная группа со своими задачами</translation>
    </message>
    <message>
        <source>the private group of one account</source>
        <translation>это личная группа одной учётной записи</translation>
    </message>
    <message>
        <source>the folder</source>
        <translation>папки</translation>
    </message>
    <message>
        <source>Mount the share with smbnetfs -o attr_timeout=0,entry_timeout=0 (no cached sizes), or with the kernel&apos;s cifs.</source>
        <translation>Подключите ресурс через smbnetfs -o attr_timeout=0,entry_timeout=0 (без кэша размеров) или через cifs ядра.</translation>
    </message>
    <message>
        <source>Mount the share with a file system that keeps these rules: the kernel&apos;s cifs, sshfs, or smbnetfs -o attr_timeout=0,entry_timeout=0.</source>
        <translation>Подключите ресурс через файловую систему, которая соблюдает эти правила: cifs ядра, sshfs или smbnetfs -o attr_timeout=0,entry_timeout=0.</translation>
    </message>
    <message>
        <source>Mount the share with sshfs -o dir_cache=no,attr_timeout=0,entry_timeout=0 (no cached sizes).</source>
        <translation>Подключите ресурс через sshfs -o dir_cache=no,attr_timeout=0,entry_timeout=0 (без кэша размеров).</translation>
    </message>
    <message>
        <source>the shared folder itself</source>
        <translation>самой общей папки</translation>
    </message>
    <message>
        <source>a participant not named</source>
        <translation>участник без имени</translation>
    </message>
    <message>
        <source>the clients&apos; lock is held by %1 on computer &quot;%2&quot; (process %3), for %4 seconds by its holder&apos;s count; its holder works: its record changed while the check looked</source>
        <translation>блокировку клиентов держит %1 на компьютере &quot;%2&quot; (процесс %3), %4 с по счёту владельца; владелец работает: его запись изменилась, пока проверка смотрела</translation>
    </message>
    <message>
        <source>Nothing to do while clients work: the lock goes when the step ends. A lock held longer than %5 seconds is taken over by the other clients whatever its holder does.</source>
        <translation>Пока клиенты работают, делать ничего не нужно: блокировка снимается, когда шаг заканчивается. Блокировку, которую держат дольше %5 с, другие клиенты забирают, что бы ни делал её владелец.</translation>
    </message>
    <message>
        <source>a lock folder left by a client that no longer works (%1 on computer &quot;%2&quot;, process %3): its record did not change while the check looked for %4 seconds; it is taken over after %5 s without a change</source>
        <translation>папка блокировки, оставленная клиентом, который больше не работает (%1 на компьютере &quot;%2&quot;, процесс %3): её запись не менялась, пока проверка смотрела %4 с; её забирают через %5 с без изменений</translation>
    </message>
    <message>
        <source>a lock folder without a readable owner record, unchanged while the check looked for %1 seconds: left by a client that no longer works; it is taken over after %2 s without a change</source>
        <translation>папка блокировки без читаемой записи о владельце, не менялась, пока проверка смотрела %1 с: её оставил клиент, который больше не работает; её забирают через %2 с без изменений</translation>
    </message>
    <message>
        <source>any member of the folder&apos;s group</source>
        <translation>любой участник группы папки</translation>
    </message>
    <message>
        <source>its owner or root alone</source>
        <translation>только её владелец или root</translation>
    </message>
    <message>
        <source>As root, create a group for the chat and lay the folder out for it: groupadd razeve-chat, then usermod -aG razeve-chat NAME for each member (who must then log out and log in again), then razeve-share init --group razeve-chat DIR</source>
        <translation>От имени root создайте группу для чата и подготовьте папку для неё: groupadd razeve-chat, затем usermod -aG razeve-chat ИМЯ для каждого участника (после этого ему нужно выйти из системы и войти снова), затем razeve-share init --group razeve-chat DIR</translation>
    </message>
    <message>
        <source>If it stays while clients run, %6 can remove it (its owner: %7): rm -r %5</source>
        <translation>Если она остаётся, пока клиенты работают, удалить её может %6 (её владелец: %7): rm -r %5</translation>
    </message>
    <message>
        <source>Its owner (%8) or root can give it to the group: chmod %5 %6. Root can fix the whole folder at once: razeve-share init --group %1 DIR</source>
        <translation>Отдать это группе может владелец (%8) или root: chmod %5 %6. Всю папку сразу может исправить root: razeve-share init --group %1 DIR</translation>
    </message>
    <message>
        <source>Its owner (%8) or root can give it to the group: chgrp %1 %6 &amp;&amp; chmod %5 %6. Root can fix the whole folder at once: razeve-share init --group %1 DIR</source>
        <translation>Отдать это группе может владелец (%8) или root: chgrp %1 %6 &amp;&amp; chmod %5 %6. Всю папку сразу может исправить root: razeve-share init --group %1 DIR</translation>
    </message>
    <message>
        <source>Nothing to do: the next client that writes takes it over. If it stays while clients run, %7 can remove it (its owner: %8): rm -r %6</source>
        <translation>Делать ничего не нужно: её заберёт следующий клиент, который пишет. Если она остаётся, пока клиенты работают, удалить её может %7 (её владелец: %8): rm -r %6</translation>
    </message>
    <message>
        <source>Nothing to do: the next client that writes takes it over. If it stays while clients run, %4 can remove it (its owner: %5): rm -r %3</source>
        <translation>Делать ничего не нужно: её заберёт следующий клиент, который пишет. Если она остаётся, пока клиенты работают, удалить её может %4 (её владелец: %5): rm -r %3</translation>
    </message>
    <message>
        <source>No setgid bit on %3 (mode %4): a file a member makes in it with another program than the chat&apos;s client (an editor, cp) gets that member&apos;s own group instead of the folder&apos;s group %1, and the other members cannot read it</source>
        <translation>У %3 нет бита setgid (режим %4): файл, который участник создаёт в ней другой программой, а не клиентом чата (редактором, cp), получает собственную группу участника вместо группы папки %1, и другие участники не могут его прочитать</translation>
    </message>
    <message>
        <source>Ask the machine&apos;s administrator (root) to add your account to the folder&apos;s group %7 (usermod -aG %7 %1; you must then log out and log in again) and to run razeve-share init --group %7 DIR</source>
        <translation>Попросите администратора компьютера (root) добавить вашу учётную запись в группу папки %7 (usermod -aG %7 %1; после этого нужно выйти из системы и войти снова) и выполнить razeve-share init --group %7 DIR</translation>
    </message>
    <message>
        <source>Ask its owner (%4) or the machine&apos;s administrator (root) to give it to the group %7; root can do it for the whole folder at once: razeve-share init --group %7 DIR</source>
        <translation>Попросите владельца (%4) или администратора компьютера (root) отдать это группе %7; root может сделать это для всей папки сразу: razeve-share init --group %7 DIR</translation>
    </message>
    <message>
        <source>The folder&apos;s group %7 is no group to share a chat in. Ask the machine&apos;s administrator (root) to create a group for the chat and lay the folder out for it: groupadd razeve-chat, usermod -aG razeve-chat %1 (you must then log out and log in again), razeve-share init --group razeve-chat DIR</source>
        <translation>Группа папки %7 не годится для чата. Попросите администратора компьютера (root) создать группу для чата и подготовить папку для неё: groupadd razeve-chat, usermod -aG razeve-chat %1 (после этого нужно выйти из системы и войти снова), razeve-share init --group razeve-chat DIR</translation>
    </message>
    <message>
        <source>Its owner (%3) or root can close it to others: chmod o-rwx %2 (as root, razeve-share init --group does it for the whole folder).</source>
        <translation>Закрыть его для остальных может владелец (%3) или root: chmod o-rwx %2 (от имени root razeve-share init --group делает это для всей папки).</translation>
    </message>
    <message>
        <source>It can be removed by %2 (its owner: %3): rm -r %1</source>
        <translation>Удалить её может %2 (её владелец: %3): rm -r %1</translation>
    </message>
    <message>
        <source>Any account that may write the folder (a member, its owner or root) can run &quot;razeve-share init DIR&quot;: it creates what is missing and keeps every file that exists.</source>
        <translation>Выполнить &quot;razeve-share init DIR&quot; может любая учётная запись, которой разрешено писать в папку (участник, её владелец или root): команда создаст недостающее и сохранит все существующие файлы.</translation>
    </message>
    <message>
        <source>Its owner or root can give every participant&apos;s account read, write and search permission on it.</source>
        <translation>Дать учётной записи каждого участника права на чтение, запись и вход может её владелец или root.</translation>
    </message>
    <message>
        <source>Its owner or root can give every participant&apos;s account read and write permission on it.</source>
        <translation>Дать учётной записи каждого участника права на чтение и запись этого файла может его владелец или root.</translation>
    </message>
    <message>
        <source>FOLDER</source>
        <translation>ПАПКА</translation>
    </message>
    <message>
        <source>Do not use an rclone mount: mount the share with the kernel&apos;s cifs, with smbnetfs (-o attr_timeout=0,entry_timeout=0) or with sshfs.</source>
        <translation>Не используйте монтирование rclone: подключите ресурс через cifs ядра, через smbnetfs (-o attr_timeout=0,entry_timeout=0) или через sshfs.</translation>
    </message>
    <message>
        <source>the shared folder %1 is a file, not a folder</source>
        <translation>общая папка %1 — файл, а не папка</translation>
    </message>
    <message>
        <source>it has %1 of its ten lines; its counter lines are missing, so every client that uses this profile fails</source>
        <translation>строк в профиле: %1 из десяти; строк счётчиков нет, поэтому каждый клиент, работающий с этим профилем, даёт сбой</translation>
    </message>
    <message>
        <source>it has %1 of its ten lines; its missing lines read as empty text</source>
        <translation>строк в профиле: %1 из десяти; недостающие строки читаются как пустой текст</translation>
    </message>
    <message>
        <source>it changed while its count of beats did not go on</source>
        <translation>она изменилась, а её счётчик обновлений не вырос</translation>
    </message>
    <message>
        <source>it counts more beats than any client&apos;s hold reaches</source>
        <translation>её счётчик обновлений больше, чем набирает блокировка любого клиента</translation>
    </message>
    <message>
        <source>the clients&apos; lock is held by %1 on computer &quot;%2&quot; (process %3) with a suspicious record: %4; no client writes its record so, something else keeps the lock</source>
        <translation>блокировку клиентов держит %1 на компьютере &quot;%2&quot; (процесс %3) с подозрительной записью: %4; ни один клиент так свою запись не пишет, блокировку держит что-то другое</translation>
    </message>
    <message>
        <source>The other clients take it over %5 seconds after they first saw this holder, whatever its record and the folder&apos;s time do. If it keeps coming back, find what writes it on computer &quot;%2&quot;; %7 can remove it (its owner: %8): rm -r %6</source>
        <translation>Другие клиенты забирают её через %5 с после того, как впервые увидели этого владельца, что бы ни делали его запись и время папки. Если она появляется снова, найдите, что пишет эту запись на компьютере &quot;%2&quot;; удалить её может %7 (её владелец: %8): rm -r %6</translation>
    </message>
    <message>
        <source>any account the share lets write the shared folder</source>
        <translation>любая учётная запись, которой общий ресурс разрешает запись в общую папку</translation>
    </message>
    <message>
        <source>not told on this system</source>
        <translation>в этой системе не указывается</translation>
    </message>
    <message>
        <source>this account may not %1 %2, so its client cannot work here</source>
        <translation>эта учётная запись не может %1 %2, поэтому её клиент не может здесь работать</translation>
    </message>
    <message>
        <source>Ask the share&apos;s administrator to give this account read and write access to the shared folder and everything in it (on the share and in its security settings).</source>
        <translation>Попросите администратора общего ресурса дать этой учётной записи право на чтение и запись общей папки и всего, что в ней (в настройках общего доступа и безопасности).</translation>
    </message>
    <message>
        <source>If it stays while clients run, %6 can remove it (its owner: %7): rmdir /s /q %5</source>
        <translation>Если она остаётся, пока клиенты работают, удалить её может %6 (её владелец: %7): rmdir /s /q %5</translation>
    </message>
    <message>
        <source>Delete it: del %4</source>
        <translation>Удалите его: del %4</translation>
    </message>
    <message>
        <source>Put the folder itself in its place: rmdir %2 (without /s it removes the link alone), then move the folder it points to there (move %3 %2), or run &quot;razeve-share init DIR&quot; for a new one.</source>
        <translation>Поставьте на её место саму папку: rmdir %2 (без /s удаляется только ссылка), затем перенесите туда папку, на которую она указывает (move %3 %2), или выполните &quot;razeve-share init DIR&quot; для новой.</translation>
    </message>
    <message>
        <source>Put the file itself in its place (del %2, then copy %3 %2), or remove the link (del %2).</source>
        <translation>Поставьте на её место сам файл (del %2, затем copy %3 %2) или удалите ссылку (del %2).</translation>
    </message>
    <message>
        <source>Remove it (rmdir %2 for a link to a folder, del %2 for a link to a file; neither touches what it points to), or put what it points to in its place.</source>
        <translation>Удалите её (rmdir %2 для ссылки на папку, del %2 для ссылки на файл; то, на что она указывает, не затрагивается) или поставьте на её место то, на что она указывает.</translation>
    </message>
    <message>
        <source>When no client is writing, give it a file of its own: copy it to a new name in its folder, then move that copy over it (move /y).</source>
        <translation>Когда ни один клиент не пишет, дайте ему собственный файл: скопируйте его под новым именем в ту же папку, затем перенесите копию на его место (move /y).</translation>
    </message>
    <message>
        <source>Move it back before a client starts a new file: move %4 %5</source>
        <translation>Верните его на место, пока клиент не начал новый файл: move %4 %5</translation>
    </message>
    <message>
        <source>Deal with %3 first (see its own finding), then move this file in its place or delete it (del %4).</source>
        <translation>Сначала разберитесь с %3 (см. его строку), затем поставьте этот файл на его место или удалите (del %4).</translation>
    </message>
    <message>
        <source>Compare them (fc /b %5 %4). When no client is writing, put it in place if it holds more (move /y %4 %5), else delete it (del %4).</source>
        <translation>Сравните их (fc /b %5 %4). Когда ни один клиент не пишет, поставьте его на место, если в нём больше (move /y %4 %5), иначе удалите (del %4).</translation>
    </message>
    <message>
        <source>Look into it first (fc /b %5 %4); then delete it: del %4</source>
        <translation>Сначала посмотрите его (fc /b %5 %4); затем удалите: del %4</translation>
    </message>
    <message>
        <source>Convert it: open it in a text editor and save it again as Windows-1251 text, or restore it from a copy.</source>
        <translation>Перекодируйте его: откройте в текстовом редакторе и сохраните заново в кодировке Windows-1251, или восстановите из копии.</translation>
    </message>
    <message>
        <source>Restore it from a copy, or remove the NUL bytes with an editor that shows them.</source>
        <translation>Восстановите его из копии или удалите байты NUL в редакторе, который их показывает.</translation>
    </message>
    <message>
        <source>Remove it (a lock file of an older version of the program is one): del %2</source>
        <translation>Удалите это (таков, например, файл блокировки старой версии программы): del %2</translation>
    </message>
    <message>
        <source>The other clients take it over %5 seconds after they first saw this holder, whatever its record and the folder&apos;s time do. If it keeps coming back, find what writes it on computer &quot;%2&quot;; %7 can remove it (its owner: %8): rmdir /s /q %6</source>
        <translation>Другие клиенты забирают её через %5 с после того, как впервые увидели этого владельца, что бы ни делали его запись и время папки. Если она появляется снова, найдите, что пишет эту запись на компьютере &quot;%2&quot;; удалить её может %7 (её владелец: %8): rmdir /s /q %6</translation>
    </message>
    <message>
        <source>Nothing to do: the next client that writes takes it over. If it stays while clients run, %7 can remove it (its owner: %8): rmdir /s /q %6</source>
        <translation>Делать ничего не нужно: её заберёт следующий клиент, который пишет. Если она остаётся, пока клиенты работают, удалить её может %7 (её владелец: %8): rmdir /s /q %6</translation>
    </message>
    <message>
        <source>Nothing to do: the next client that writes takes it over. If it stays while clients run, %4 can remove it (its owner: %5): rmdir /s /q %3</source>
        <translation>Делать ничего не нужно: её заберёт следующий клиент, который пишет. Если она остаётся, пока клиенты работают, удалить её может %4 (её владелец: %5): rmdir /s /q %3</translation>
    </message>
    <message>
        <source>It can be removed by %2 (its owner: %3): rmdir /s /q %1</source>
        <translation>Удалить её может %2 (её владелец: %3): rmdir /s /q %1</translation>
    </message>
    <message>
        <source>Put the shared folder on a server that keeps these rules: a Windows file server or Samba, reached by its UNC path (\\server\share) or a network drive.</source>
        <translation>Поместите общую папку на сервер, который соблюдает эти правила: файловый сервер Windows или Samba, доступный по пути UNC (\\server\share) или как сетевой диск.</translation>
    </message>
</context>
</TS>
