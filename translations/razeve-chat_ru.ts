<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>Accessible</name>
    <message>
        <source>Insert the emoticon %1</source>
        <translation>Вставить смайлик %1</translation>
    </message>
    <message>
        <source>History of version %1</source>
        <translation>История версии %1</translation>
    </message>
    <message>
        <source>The Chat&apos;s window</source>
        <translation>Окно Чата</translation>
    </message>
    <message>
        <source>Window background</source>
        <translation>Фон окна</translation>
    </message>
    <message>
        <source>Comment on the complaint</source>
        <translation>Комментарий к жалобе</translation>
    </message>
    <message>
        <source>Save the conversation to a %1 file</source>
        <translation>Сохранить беседу в файл %1</translation>
    </message>
    <message>
        <source>Administrator password</source>
        <translation>Пароль администратора</translation>
    </message>
    <message>
        <source>About oneself</source>
        <translation>О себе</translation>
    </message>
    <message>
        <source>Rating of the program</source>
        <translation>Оценка программы</translation>
    </message>
    <message>
        <source>The participant&apos;s rating bar</source>
        <translation>Полоса рейтинга участника</translation>
    </message>
    <message>
        <source>E-mail address</source>
        <translation>Электронная почта</translation>
    </message>
    <message>
        <source>Version history of the program</source>
        <translation>История версий программы</translation>
    </message>
    <message>
        <source>Users&apos; comments</source>
        <translation>Комментарии пользователей</translation>
    </message>
    <message>
        <source>Participant&apos;s profile</source>
        <translation>Профиль участника</translation>
    </message>
    <message>
        <source>Profile name</source>
        <translation>Имя профиля</translation>
    </message>
    <message>
        <source>Profile file mask</source>
        <translation>Маска файлов профилей</translation>
    </message>
    <message>
        <source>Profiles folder</source>
        <translation>Папка профилей</translation>
    </message>
    <message>
        <source>Quick insert</source>
        <translation>Быстрая вставка</translation>
    </message>
</context>
<context>
    <name>LogView</name>
    <message>
        <source>Go to the end of the conversation</source>
        <translation>Перейти к концу беседы</translation>
    </message>
    <message>
        <source>Find in the conversation: Enter, F3 — next, Esc — close</source>
        <translation>Найти в беседе: Enter, F3 — далее, Esc — закрыть</translation>
    </message>
    <message>
        <source>Search in the conversation</source>
        <translation>Поиск в беседе</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>&amp;Копировать</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Выделить &amp;всё</translation>
    </message>
    <message>
        <source>Find…</source>
        <translation>&amp;Найти…</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>Не найдено</translation>
    </message>
    <message>
        <source>New messages below ↓</source>
        <translation>Новые сообщения ниже ↓</translation>
    </message>
    <message>
        <source>Find the next hit</source>
        <translation>Найти далее</translation>
    </message>
    <message>
        <source>Find the previous hit</source>
        <translation>Найти ранее</translation>
    </message>
</context>
<context>
    <name>SessionEnd</name>
    <message>
        <source>Razeve-Chat is marking you absent in the chat</source>
        <translation>Razeve-Chat отмечает, что вы вышли из чата</translation>
    </message>
</context>
<context>
    <name>ShareChoice</name>
    <message>
        <source>… and %1 more.</source>
        <translation>… и ещё %1.</translation>
    </message>
    <message>
        <source>The remembered chat shared folder cannot be used.
</source>
        <translation>Запомненная общая папка чата не годится.
</translation>
    </message>
    <message>
        <source>
Choose the chat shared folder.</source>
        <translation>
Выберите общую папку чата.</translation>
    </message>
    <message>
        <source>Choose the chat shared folder</source>
        <translation>Выберите общую папку чата</translation>
    </message>
    <message>
        <source>
Choose another folder.</source>
        <translation>
Выберите другую папку.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; was not found: it was deleted or renamed, or the network drive holding it is not connected.</source>
        <translation>Папка «%1» не найдена: её удалили, переименовали, или сетевой диск с ней не подключён.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a file, not a folder.</source>
        <translation>«%1» — файл, а не папка.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; holds no chat shared folder (there is no file Users/Default.fil); perhaps the network drive holding it is not connected. Choose the folder the administrator prepared with razeve-share init.</source>
        <translation>В папке «%1» нет общей папки чата (нет файла Users/Default.fil); может быть, сетевой диск с ней не подключён. Выберите папку, которую администратор подготовил командой razeve-share init.</translation>
    </message>
    <message>
        <source>This client cannot work in the shared folder &quot;%1&quot;. The check (razeve-share check) found:
%2
Show this to the administrator.</source>
        <translation>В общей папке «%1» этот клиент не сможет работать. Проверка (razeve-share check) нашла:
%2
Покажите это администратору.</translation>
    </message>
</context>
<context>
    <name>TAdmin</name>
    <message>
        <source>Administration (For administrators only)</source>
        <translation>Администрирование (Только для администраторов)</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Загрузить</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Find first</source>
        <translation>Найти первый</translation>
    </message>
    <message>
        <source>Find next</source>
        <translation>Найти следующий</translation>
    </message>
    <message>
        <source>Find all and write</source>
        <translation>Найти всех и записать</translation>
    </message>
    <message>
        <source>BLOCK</source>
        <translation>ЗАБЛОКИРОВАТЬ</translation>
    </message>
</context>
<context>
    <name>TBANNER</name>
    <message>
        <source>Complain</source>
        <translation>Пожаловаться</translation>
    </message>
    <message>
        <source>Think again</source>
        <translation>Передумать</translation>
    </message>
    <message>
        <source>Give up</source>
        <translation>Отказаться</translation>
    </message>
    <message>
        <source>Whom to complain about ?</source>
        <translation>На кого пожаловаться ?</translation>
    </message>
    <message>
        <source>There is no user with this name</source>
        <translation>Пользователя с таким именем не существует</translation>
    </message>
</context>
<context>
    <name>TCAT</name>
    <message>
        <source>Change the active profile</source>
        <translation>Сменить активный профиль</translation>
    </message>
    <message>
        <source>The Chat&apos;s main window</source>
        <translation>Основное окно Чата</translation>
    </message>
    <message>
        <source>The name at the moment</source>
        <translation>Имя на данный момент</translation>
    </message>
    <message>
        <source>Message text</source>
        <translation>Текст сообщения</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Отправить</translation>
    </message>
    <message>
        <source>Sends the message of the bottom line</source>
        <translation>Отправка сообщения из нижней строки</translation>
    </message>
    <message>
        <source>Rating bar</source>
        <translation>Полоса рейтинга</translation>
    </message>
    <message>
        <source>Ban</source>
        <translation>Забанить</translation>
    </message>
    <message>
        <source>Complain about a participant</source>
        <translation>Пожаловаться на собеседника</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>Вставка</translation>
    </message>
    <message>
        <source>Quick insert window</source>
        <translation>Окно быстрой вставки</translation>
    </message>
    <message>
        <source>Guest</source>
        <translation>Гость</translation>
    </message>
    <message>
        <source>Current status</source>
        <translation>Текущий статус</translation>
    </message>
    <message>
        <source>Messages written - 0         Points received - 0         Points removed - 0          Points in total - 0         Extra - nothing</source>
        <translation>Написано сообщений - 0         Баллов получено - 0         Баллов снято - 0          Итог баллов - 0         Дополнительно - ничего нет</translation>
    </message>
    <message>
        <source>Extended status</source>
        <translation>Расширенный статус</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Сменить</translation>
    </message>
    <message>
        <source>Replace the current user with a new one</source>
        <translation>Сменить текущего пользователя на нового</translation>
    </message>
    <message>
        <source>Quick insert list (You can add your own phrases and expressions to it)</source>
        <translation>Список быстрой вставки (В него можно добавлять свои фразы и выражения)</translation>
    </message>
    <message>
        <source>Time in the chat</source>
        <translation>Времени в чате</translation>
    </message>
    <message>
        <source>Time spent chatting</source>
        <translation>Время нахождения в режиме общения</translation>
    </message>
    <message>
        <source>h</source>
        <translation>ч</translation>
    </message>
    <message>
        <source>m</source>
        <translation>м</translation>
    </message>
    <message>
        <source>s</source>
        <translation>с</translation>
    </message>
    <message>
        <source>Messages written - </source>
        <translation>Написано сообщений - </translation>
    </message>
    <message>
        <source>Points received - </source>
        <translation>Баллов получено - </translation>
    </message>
    <message>
        <source>Points removed - </source>
        <translation>Баллов снято - </translation>
    </message>
    <message>
        <source>Grand total - </source>
        <translation>Общий итог - </translation>
    </message>
    <message>
        <source>Extra - </source>
        <translation>Дополнительно - </translation>
    </message>
    <message>
        <source>Messages cannot be sent from this profile</source>
        <translation>С этого профиля нельзя отправлять сообщения</translation>
    </message>
    <message>
        <source>Error !</source>
        <translation>Ошибка !</translation>
    </message>
    <message>
        <source>The timer is already dead!</source>
        <translation>Таймер уже сдох!</translation>
    </message>
    <message>
        <source>The shared folder has not answered since </source>
        <translation>Общая папка не отвечает с </translation>
    </message>
    <message>
        <source>The shared folder answers again since </source>
        <translation>Общая папка снова отвечает с </translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Clear the conversation for all participants?</source>
        <translation>Очистить беседу для всех участников?</translation>
    </message>
    <message>
        <source>&amp;Chat window</source>
        <translation>&amp;Окно чата</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Очистить</translation>
    </message>
    <message>
        <source>Re&amp;fresh</source>
        <translation>О&amp;бновить</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Сохранить</translation>
    </message>
    <message>
        <source>E&amp;XIT</source>
        <translation>&amp;ВЫХОД</translation>
    </message>
    <message>
        <source>&amp;Styles</source>
        <translation>&amp;Стили</translation>
    </message>
    <message>
        <source>&amp;Blue</source>
        <translation>&amp;Синий</translation>
    </message>
    <message>
        <source>&amp;Red</source>
        <translation>&amp;Красный</translation>
    </message>
    <message>
        <source>&amp;Grey</source>
        <translation>Се&amp;рый</translation>
    </message>
    <message>
        <source>Gr&amp;een</source>
        <translation>&amp;Зеленый</translation>
    </message>
    <message>
        <source>&amp;White</source>
        <translation>&amp;Белый</translation>
    </message>
    <message>
        <source>Blac&amp;k</source>
        <translation>&amp;Черный</translation>
    </message>
    <message>
        <source>Mixed &amp;1</source>
        <translation>Смешаный &amp;1</translation>
    </message>
    <message>
        <source>Mixed &amp;2</source>
        <translation>Смешаный &amp;2</translation>
    </message>
    <message>
        <source>Mixed &amp;3</source>
        <translation>Смешаный &amp;3</translation>
    </message>
    <message>
        <source>&amp;Own colour</source>
        <translation>Свой &amp;цвет</translation>
    </message>
    <message>
        <source>&amp;Extra</source>
        <translation>&amp;Дополнительно</translation>
    </message>
    <message>
        <source>&amp;Administration</source>
        <translation>&amp;Администрирование</translation>
    </message>
    <message>
        <source>&amp;Play &apos;Beep&apos;</source>
        <translation>&amp;Проиграть &apos;Beep&apos;</translation>
    </message>
    <message>
        <source>Raise an &amp;error</source>
        <translation>&amp;Выдать ошибку</translation>
    </message>
    <message>
        <source>Reset the &amp;timer</source>
        <translation>&amp;Сбросить таймер</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Помощь</translation>
    </message>
    <message>
        <source>&amp;Version history of the program</source>
        <translation>&amp;История версий программы</translation>
    </message>
    <message>
        <source>About the &amp;developers</source>
        <translation>&amp;О разработчиках</translation>
    </message>
    <message>
        <source>Help &amp;with the program</source>
        <translation>&amp;Помощь в работе</translation>
    </message>
    <message>
        <source>&amp;Information about other people</source>
        <translation>&amp;Сведения о других людях</translation>
    </message>
    <message>
        <source>Sending…</source>
        <translation>отправляется…</translation>
    </message>
    <message>
        <source>&amp;Notify of new messages</source>
        <translation>&amp;Уведомлять о новых сообщениях</translation>
    </message>
    <message>
        <source>Perhaps not sent at exit: look at the chat before sending it again</source>
        <translation>Возможно, не отправлено при выходе: посмотрите в чат, прежде чем отправлять снова</translation>
    </message>
    <message>
        <source>Not sent at exit: the message is back in the message line</source>
        <translation>Не отправлено при выходе: сообщение снова в строке сообщения</translation>
    </message>
</context>
<context>
    <name>TCadm</name>
    <message>
        <source>Password . . .</source>
        <translation>Пароль . . .</translation>
    </message>
    <message>
        <source>I confirm</source>
        <translation>Подтверждаю</translation>
    </message>
    <message>
        <source>The administrator password is not set. Set it with the command razeve-share admin-password.</source>
        <translation>Пароль администратора не задан. Задайте его командой razeve-share admin-password.</translation>
    </message>
</context>
<context>
    <name>TDev</name>
    <message>
        <source>About the program&apos;s developers . . .</source>
        <translation>О разработчиках программы . . .</translation>
    </message>
    <message>
        <source>You may send to this mailbox</source>
        <translation>Вы можете прислать на этот ящик</translation>
    </message>
    <message>
        <source>Your works</source>
        <translation>Свои работы</translation>
    </message>
    <message>
        <source>Reviews of the program</source>
        <translation>Отзывы о программе</translation>
    </message>
    <message>
        <source>Wishes</source>
        <translation>Пожелания</translation>
    </message>
    <message>
        <source>Proposals</source>
        <translation>Предложения</translation>
    </message>
    <message>
        <source>Links to books and programs</source>
        <translation>Ссылки на литературу и проги</translation>
    </message>
    <message>
        <source>You may not send</source>
        <translation>Нельзя присылать</translation>
    </message>
    <message>
        <source>Spam and mailing lists</source>
        <translation>Спам и рассылки</translation>
    </message>
    <message>
        <source>Internet junk</source>
        <translation>Интернет-Мусор</translation>
    </message>
    <message>
        <source>Dating</source>
        <translation>Знакомства</translation>
    </message>
    <message>
        <source>Advertisements</source>
        <translation>Объявления</translation>
    </message>
    <message>
        <source>Other nonsense</source>
        <translation>Прочие глупости</translation>
    </message>
</context>
<context>
    <name>TIntP</name>
    <message>
        <source>Change of user</source>
        <translation>Смена пользователя</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>ИМЯ</translation>
    </message>
    <message>
        <source>PASSWORD</source>
        <translation>ПАРОЛЬ</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Подтвердить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>This profile is blocked !</source>
        <translation>Этот профиль заблокирован !</translation>
    </message>
</context>
<context>
    <name>TPPos</name>
    <message>
        <source>Positions of the Chat&apos;s participants</source>
        <translation>Положения участников Чата</translation>
    </message>
    <message>
        <source>Position in the Chat</source>
        <translation>Положение в Чате</translation>
    </message>
    <message>
        <source>Number of points </source>
        <translation>Количество баллов </translation>
    </message>
    <message>
        <source>Status ( rank )</source>
        <translation>Статус ( ранг )</translation>
    </message>
    <message>
        <source>Extra</source>
        <translation>Дополнительно</translation>
    </message>
    <message>
        <source>Surname</source>
        <translation>Фамилия</translation>
    </message>
    <message>
        <source>About oneself</source>
        <translation>О себе</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Проверить</translation>
    </message>
    <message>
        <source>Blocked</source>
        <translation>Заблокирован</translation>
    </message>
    <message>
        <source>Not present</source>
        <translation>Не присутствует</translation>
    </message>
    <message>
        <source>Present</source>
        <translation>Присутствует</translation>
    </message>
</context>
<context>
    <name>TQM</name>
    <message>
        <source>Wanted to hang himself</source>
        <translation>Захотел повеситься</translation>
    </message>
    <message>
        <source>Started jumping for joy</source>
        <translation>Начал прыгать от радости</translation>
    </message>
    <message>
        <source>Became quiet and unnoticeable</source>
        <translation>Стал тихим и незаметным</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Quick messages</source>
        <translation>Быстрые сообщения</translation>
    </message>
</context>
<context>
    <name>TReg</name>
    <message>
        <source>User login to the Chat (Author: Zudazar)</source>
        <translation>Вход пользователя в Чат (Author: Zudazar)</translation>
    </message>
    <message>
        <source>Creating a new profile</source>
        <translation>Создание нового профиля</translation>
    </message>
    <message>
        <source>Confirm and save</source>
        <translation>Подтвердить и сохранить</translation>
    </message>
    <message>
        <source>Cancel and exit</source>
        <translation>Отменить и выйти</translation>
    </message>
    <message>
        <source>Loading a created profile</source>
        <translation>Загрузка созданного профиля</translation>
    </message>
    <message>
        <source>Change of user</source>
        <translation>Смена пользователя</translation>
    </message>
    <message>
        <source>Incorrect name</source>
        <translation>Некорректное имя</translation>
    </message>
    <message>
        <source>Incorrect password</source>
        <translation>Некорректный пароль</translation>
    </message>
    <message>
        <source>Incorrect e-mail address</source>
        <translation>Некорректный электронный адрес</translation>
    </message>
    <message>
        <source>This name is already taken</source>
        <translation>Данное имя уде занято</translation>
    </message>
</context>
<context>
    <name>TSCB</name>
    <message>
        <source>Saving</source>
        <translation>Сохранение</translation>
    </message>
    <message>
        <source>This file is part of the chat in the shared folder, an export cannot be written over it. Choose another name or folder.</source>
        <translation>Этот файл — часть чата в общей папке, записать выгрузку поверх него нельзя. Выберите другое имя или папку.</translation>
    </message>
</context>
<context>
    <name>Thist</name>
    <message>
        <source>Version history of the program</source>
        <translation>История версий программы</translation>
    </message>
    <message>
        <source>Version history of the program (v.1.3)</source>
        <translation>История версий программы (v.1.3)</translation>
    </message>
    <message>
        <source>&lt;- Add -&gt;</source>
        <translation>&lt;- Добавить -&gt;</translation>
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
        <source>Cannot create the folder %1</source>
        <translation>Не удаётся создать папку %1</translation>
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
        <source>No such device or address</source>
        <translation>Нет такого устройства или адреса</translation>
    </message>
    <message>
        <source>Cannot change the group and mode of &quot;%1&quot;. %2</source>
        <translation>Не удаётся сменить группу и режим &quot;%1&quot;. %2</translation>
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
        <source>The complaint may be in the chat already (look at the chat before filing it again), but it was not written into the profile or the complaints journal</source>
        <translation>Жалоба, возможно, уже есть в чате (посмотрите в чат, прежде чем подавать её снова), но не записана ни в профиль собеседника, ни в журнал жалоб</translation>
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
        <source>The profile was registered, but the rating was not written into the ratings journal; do not register again, log in under this name</source>
        <translation>Профиль зарегистрирован, но оценка не записана в журнал оценок; не регистрируйтесь снова, войдите под этим именем</translation>
    </message>
    <message>
        <source>The file is not the administrators&apos;: another account may have written it. An administrator sets the password again with razeve-share admin-password</source>
        <translation>Этот файл не принадлежит администраторам: его могла записать другая учётная запись. Администратор задаёт пароль заново командой razeve-share admin-password</translation>
    </message>
</context>
</TS>
