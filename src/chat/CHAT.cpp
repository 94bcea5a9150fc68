#include "chat/CHAT.h"

#include "accounts/Registration.h"
#include "accounts/int.h"
#include "admin/Administrator.h"
#include "store/files/Profile.h"
#include "store/files/Score.h"
#include "store/formats/Codec.h"
#include "store/formats/Integer.h"
#include "tools/BAN.h"
#include "tools/Smile.h"
#include "widgets/Client.h"
#include "widgets/Controls.h"
#include "widgets/Dialogs.h"
#include "widgets/Focus.h"
#include "widgets/LogView.h"
#include "widgets/WindowServices.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <exception>
#include <functional>

const QString TCAT::Caption = QStringLiteral("Razeve-Chat  ( This program was created by Zudazar )");

namespace {

const QString TickKey = QStringLiteral("CAT.Timer1");
// The message line's text at start: sent as it stands when never touched, so never translated.
QString messagePrompt()
{
    return QStringLiteral("Введите здесь текст сообщения, который Вы желаете отправить");
}
const QString ViewPointSizeKey = QStringLiteral("view/pointSize");

// A button of the column at the window's right edge: it asks for its designed size and,
// when the window is lower than that, takes less, down to what its caption needs.
class ColumnButton : public QPushButton {
public:
    ColumnButton(const QString& caption, QWidget* parent, QSize design) : QPushButton(caption, parent), m_design(design)
    {
        setFixedWidth(design.width());
        setMaximumHeight(design.height());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return m_design; }
    QSize minimumSizeHint() const override { return {m_design.width(), fontMetrics().height() + 6}; }

private:
    QSize m_design;
};

QPushButton* makeButton(QWidget* parent, const char* name, QSize size, const QString& caption, const QString& hint,
                        int pointSize, bool italic)
{
    auto* b = new ColumnButton(caption, parent, size);
    controls::setUpButton(b, name, controls::font("Times New Roman", pointSize, true, italic));
    b->setToolTip(hint);
    return b;
}

// The status line: one row at its designed height of 25; where it is narrower than its
// text (an 800-pixel screen), the text wraps and the line takes the rows it needs.
class StatusLine : public QLabel {
public:
    StatusLine(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setWordWrap(true);
        setFixedHeight(Height);
        // Its width is the layout's whatever the text's.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    static constexpr int Height = 25;
    // Its height is its own (fitHeight): the layouts and the scrolling frame above it ask
    // for no height for a width, or the frame would give the area its designed height.
    bool hasHeightForWidth() const override { return false; }

protected:
    // The layout gives the width; the height follows it and the text (the layout then places
    // the line anew).
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fitHeight();
    }
    // A new text is painted: one that takes another number of rows resizes the line first.
    void paintEvent(QPaintEvent* event) override
    {
        fitHeight();
        QLabel::paintEvent(event);
    }

private:
    void fitHeight()
    {
        const QMargins frame = contentsMargins();
        const int textWidth = width() - frame.left() - frame.right();
        const int textHeight = fontMetrics()
                                   .boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap | alignment(),
                                                 text())
                                   .height();
        const int needed = std::max(Height, textHeight + frame.top() + frame.bottom() + 4);
        if (needed != height())
            setFixedHeight(needed);
    }
};

template<class Label = QLabel>
QLabel* makePanel(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* p = new Label(caption, parent);
    p->setObjectName(QLatin1String(name));
    p->setToolTip(hint);
    p->setAlignment(Qt::AlignCenter);
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setLineWidth(1);
    p->setAutoFillBackground(true);
    return p;
}

// A box layout without margins or spacing of its own: the gaps are put in as they lie.
template<class Box> Box* box()
{
    auto* b = new Box;
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(0);
    return b;
}

// A single-line edit keeps one line, as the chat log's lines do: text pasted or set with
// line breaks has its lines joined by a blank (CR LF, CR and LF each count as one break).
class OneLine : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override
    {
        static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n]"));
        if (!input.contains(QLatin1Char('\r')) && !input.contains(QLatin1Char('\n')))
            return Acceptable;
        // The cursor keeps its place after the joined text: a CR LF before it is one character less.
        const qsizetype before = input.left(pos).count(QStringLiteral("\r\n"));
        input.replace(lineBreak, QStringLiteral(" "));
        pos = int(pos - before);
        return Acceptable;
    }
};

void keepOneLine(QLineEdit* edit)
{
    edit->setValidator(new OneLine(edit));
}

void setBackgroundIfChanged(QWidget* w, const Colour& c)
{
    if (colours::ownBackground(w) != c)
        colours::setBackground(w, c);
}

void setTextIfChanged(QWidget* w, const QColor& c)
{
    if (w->palette().color(QPalette::Text) != c || w->palette().color(QPalette::WindowText) != c)
        colours::setText(w, c);
}

} // namespace

TCAT::TCAT(Client& client) : QMainWindow(nullptr), m_client(client)
{
    setObjectName(QStringLiteral("CAT"));
    setWindowTitle(Caption);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    buildMenu();
    buildLayout();
    // Restored, the window has the size its controls were drawn for, as far as the screen
    // has room (until the participant sizes it).
    QSize normal(1019, 689 + MainMenu1->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        normal = normal.boundedTo(screen->availableGeometry().size());
    resize(normal);
    // What the last run's end could not send is back in the message line.
    restoreUnsent();

    auto timer = [this](const char* name, int intervalMs, void (TCAT::*tick)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(intervalMs);
        connect(t, &QTimer::timeout, this, tick);
        return t;
    };
    Timer1 = timer("Timer1", 500, &TCAT::Timer1Timer);
    Timer2 = timer("Timer2", 10, &TCAT::Timer2Timer);
    Time = timer("Time", 1000, &TCAT::TimeTimer);
    m_clockOrigin = m_client.monotonicMs();
    connect(&m_client, &Client::shareStateChanged, this, &TCAT::showShareState);
    // Started once all three exist, in this order.
    m_client.startTimer(Timer1);
    m_client.startTimer(Timer2);
    m_client.startTimer(Time);
}

TCAT::~TCAT() = default;

void TCAT::buildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);

    auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = MainMenu1->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    auto item = [this](QMenu* m, const char* name, const QString& caption, void (TCAT::*handler)()) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    auto separator = [](QMenu* m, const char* name) {
        QAction* a = m->addSeparator();
        a->setObjectName(QLatin1String(name));
        return a;
    };

    N1 = menu("N1", tr("&Chat window"));
    N2 = item(N1, "N2", tr("&Clear"), &TCAT::N2Click);
    N3 = item(N1, "N3", tr("Re&fresh"), &TCAT::N3Click);
    N16 = item(N1, "N16", tr("&Save"), &TCAT::N16Click);
    N15 = separator(N1, "N15");
    N5 = item(N1, "N5", tr("E&XIT"), &TCAT::N5Click);

    N6 = menu("N6", tr("&Styles"));
    N7 = item(N6, "N7", tr("&Blue"), &TCAT::N7Click);
    N4 = item(N6, "N4", tr("&Red"), &TCAT::N4Click);
    N9 = item(N6, "N9", tr("&Grey"), &TCAT::N9Click);
    N10 = item(N6, "N10", tr("Gr&een"), &TCAT::N10Click);
    N11 = item(N6, "N11", tr("&White"), &TCAT::N11Click);
    N12 = item(N6, "N12", tr("Blac&k"), &TCAT::N12Click);
    N14 = separator(N6, "N14");
    N13 = item(N6, "N13", tr("Mixed &1"), &TCAT::N13Click);
    N21 = item(N6, "N21", tr("Mixed &2"), &TCAT::N21Click);
    N31 = item(N6, "N31", tr("Mixed &3"), &TCAT::N31Click);
    N29 = separator(N6, "N29");
    N30 = item(N6, "N30", tr("&Own colour"), &TCAT::N30Click);

    N17 = menu("N17", tr("&Extra"));
    N18 = item(N17, "N18", tr("&Administration"), &TCAT::N18Click);
    N19 = item(N17, "N19", tr("&Play 'Beep'"), &TCAT::N19Click);
    N20 = item(N17, "N20", tr("Raise an &error"), &TCAT::N20Click);
    N28 = separator(N17, "N28");
    N27 = item(N17, "N27", tr("Reset the &timer"), &TCAT::N27Click);
    NNotify = N17->addAction(tr("&Notify of new messages"));
    NNotify->setObjectName(QStringLiteral("NNotify"));
    NNotify->setCheckable(true);
    NNotify->setChecked(m_client.desktopNotices());
    connect(NNotify, &QAction::toggled, this, &TCAT::NNotifyClick);

    N8 = menu("N8", tr("&Help"));
    N23 = item(N8, "N23", tr("&Version history of the program"), &TCAT::N23Click);
    N24 = item(N8, "N24", tr("About the &developers"), &TCAT::N24Click);
    N25 = item(N8, "N25", tr("Help &with the program"), &TCAT::N25Click);
    N26 = separator(N8, "N26");
    N22 = item(N8, "N22", tr("&Information about other people"), &TCAT::N22Click);
    // F10 opens the menu bar's first menu, as on other desktops; Alt with a letter opens its menu.
    auto* openMenu = new QAction(this);
    openMenu->setObjectName(QStringLiteral("openMenu"));
    openMenu->setShortcut(Qt::Key_F10);
    openMenu->setShortcutContext(Qt::WindowShortcut);
    connect(openMenu, &QAction::triggered, this, [this] { MainMenu1->setActiveAction(N1->menuAction()); });
    addAction(openMenu);
    keepMenuColours();
}

void TCAT::keepMenuColours()
{
    // The menu bar and its menus are drawn in the system's colours whatever the style colour.
    colours::keepSystemColours(MainMenu1);
    for (QMenu* m : {N1, N6, N17, N8})
        colours::keepSystemColours(m);
}

void TCAT::buildLayout()
{
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scrolling frame is no control of the window: Tab never stops on it.
    scroll->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(scroll);

    // The content area fills the window; its layout keeps the controls where they lie in a
    // 1019 x 689 area, the chat view taking what the window has more or less than that. It
    // scrolls only where the window is smaller than what the controls need at the least.
    content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    scroll->setWidget(content);
    content->installEventFilter(this);

    // Created bottom of the stacking order first: later siblings lie on top.
    col = new QPlainTextEdit(content);
    col->setObjectName(QStringLiteral("col"));
    col->setFrameShape(QFrame::NoFrame);
    col->setUndoRedoEnabled(false);
    // The background takes no focus: neither Tab nor a click stops on it, so nothing typed goes into it.
    col->setFocusPolicy(Qt::NoFocus);
    // Without a colour of its own it shows the window's, the button face at start.
    colours::paintBackground(col, Colour::buttonFace().resolved());

    GroupBox1 = new QGroupBox(tr("Change the active profile"), content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));

    // Holds the log once and draws only the lines in sight; read-only, no wrap, a vertical
    // scroll bar only, no focus, and the mouse selects nothing.
    M1 = new LogView(content);
    M1->setObjectName(QStringLiteral("M1"));
    M1->setToolTip(tr("The Chat's main window"));
    colours::paintBackground(M1, Colour::buttonFace().resolved());

    M2 = new QLineEdit(QStringLiteral("Имя"), content);
    M2->setObjectName(QStringLiteral("M2"));
    M2->setToolTip(tr("The name at the moment"));
    colours::setBackground(M2, Colour::buttonHighlight());
    keepOneLine(M2);

    M3 = new QLineEdit(messagePrompt(), content);
    M3->setObjectName(QStringLiteral("M3"));
    M3->setToolTip(tr("Message text"));
    colours::setBackground(M3, Colour::buttonHighlight());
    keepOneLine(M3);

    B1 = makeButton(content, "B1", {193, 105}, tr("Send"), tr("Sends the message of the bottom line"), 26, true);

    R1 = new QProgressBar(content);
    R1->setObjectName(QStringLiteral("R1"));
    R1->setToolTip(tr("Rating bar"));
    R1->setOrientation(Qt::Vertical);
    R1->setInvertedAppearance(false);
    R1->setRange(0, 2000);
    R1->setValue(0);
    R1->setTextVisible(false);

    B3 = makeButton(content, "B3", {193, 106}, tr("Ban"), tr("Complain about a participant"), 28, true);
    B2 = makeButton(content, "B2", {193, 107}, tr("Insert"), tr("Quick insert window"), 28, true);

    Panel2 = makePanel(content, "Panel2", tr("Guest"), tr("Current status"));
    Panel3 = makePanel<StatusLine>(
        content, "Panel3",
        tr("Messages written - 0         Points received - 0         Points removed - 0          Points "
           "in total - 0         Extra - nothing"),
        tr("Extended status"));

    B4 = makeButton(content, "B4", {193, 97}, tr("Change"), tr("Replace the current user with a new one"), 24, false);

    CB1 = new QComboBox(content);
    CB1->setObjectName(QStringLiteral("CB1"));
    CB1->setToolTip(tr("Quick insert list (You can add your own phrases and expressions to it)"));
    CB1->setEditable(true);
    // The list grows only when the focus leaves it; Enter adds nothing of its own.
    CB1->setInsertPolicy(QComboBox::NoInsert);
    CB1->setEditText(QStringLiteral("<-   <-   <-   Быстрая вставка   ->   ->   ->"));
    // Show the prompt from its start, not scrolled to its end.
    CB1->lineEdit()->setCursorPosition(0);
    // Leaving the list (or Enter) with a text that names another item would select that
    // item: only the drop-down list and the arrow keys select.
    QObject::disconnect(CB1->lineEdit(), &QLineEdit::editingFinished, CB1, nullptr);

    GroupBox2 = new QGroupBox(tr("Time in the chat"), content);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setToolTip(tr("Time spent chatting"));
    colours::setBackground(GroupBox2, Colour::buttonFace());

    // Bold as asked; the boldest weight the face has where no real Arial Black is installed.
    QFont clockFont(QStringLiteral("Arial Black"), 14, QFont::Bold, true);
    if (QFontInfo(clockFont).family() != clockFont.family())
        clockFont.setWeight(QFont::Black);
    auto clockPanel = [&](const char* name, int left, const QString& caption) {
        auto* p = new QLabel(caption, GroupBox2);
        p->setObjectName(QLatin1String(name));
        p->setGeometry(left, 16, 33, 73);
        p->setFont(clockFont);
        p->setAlignment(Qt::AlignCenter);
        p->setToolTip(GroupBox2->toolTip());
        // Blue, darkened or lightened where the group box's colour would not let it read.
        colours::setOwnText(p, QColor(0, 0, 255));
        return p;
    };
    P1 = clockPanel("P1", 16, QStringLiteral("0"));
    Hours = clockPanel("Hours", 48, tr("h"));
    P2 = clockPanel("P2", 80, QStringLiteral("0"));
    Minutes = clockPanel("Minutes", 112, tr("m"));
    P3 = clockPanel("P3", 144, QStringLiteral("0"));
    Seconds = clockPanel("Seconds", 168, tr("s"));

    layOut();
    buildZoom();
    buildStatusLine();

    // The chat view follows the message line, so the keyboard reaches what it shows.
    controls::tabOrder({M2, M3, M1, B1, B3, B2, B4, CB1});

    connect(B1, &QPushButton::clicked, this, &TCAT::B1Click);
    connect(B2, &QPushButton::clicked, this, &TCAT::B2Click);
    connect(B3, &QPushButton::clicked, this, &TCAT::Button1Click);
    connect(B4, &QPushButton::clicked, this, &TCAT::B4Click);
    connect(CB1, &QComboBox::activated, this, &TCAT::Panel1Click);
    focus::onGained(M2, [this] { dm2Click(); });
    focus::onLost(M2, [this] { CNClick(); });
    focus::onGained(M3, [this] { dm1Click(); });
    M1->readKeysFrom(M2);
    M1->readKeysFrom(M3);
    focus::onLost(CB1, [this] { CB1Change(); });
}

// The controls' places in a 1019 x 689 area, as anchors keep them when the area grows or
// shrinks: the rating bar down the left edge; the chat view top left, taking every pixel
// the area gains or loses; the clock and the buttons in a column at the right edge, which
// keeps its width and, in a lower area, gives each button less height; the nickname line
// and the quick-insert list, the message line and the status line along the bottom, their
// heights fixed, their widths following the area's. The gaps are the design's.
void TCAT::layOut()
{
    // Sizes the layout keeps, and what the others may shrink to.
    R1->setFixedWidth(33);
    R1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    M1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    M1->setMinimumSize(200, 60);
    for (QLineEdit* line : {M2, M3})
        line->setFixedHeight(21);
    CB1->setFixedSize(221, 21);
    Panel2->setFixedSize(145, 26);
    GroupBox2->setFixedSize(209, 97);
    GroupBox1->setFixedWidth(209);
    GroupBox1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);

    // The column at the right edge, 209 wide: its edges at 804, 808, 810, 1001, 1003, 1013.
    auto* column = new QGridLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int columnWidths[] = {4, 2, 191, 2, 10};
    for (int i = 0; i < 5; ++i)
        column->setColumnMinimumWidth(i, columnWidths[i]);
    // Its rows from the top: the clock's group box overlaps the frame of "Сменить" by a pixel.
    enum Row { Top, Clock, Overlap, FrameTop, Change, FrameBottom, Gap1, Ban, Gap2, Insert, Gap3, Send, Rest };
    for (const auto& [row, height] : {std::pair{Top, 8},
                                      {Clock, 96},
                                      {Overlap, 1},
                                      {FrameTop, 14},
                                      {FrameBottom, 9},
                                      {Gap1, 6},
                                      {Gap2, 16},
                                      {Gap3, 12}})
        column->setRowMinimumHeight(row, height);
    column->addWidget(GroupBox2, Clock, 0, 2, 5);
    column->addWidget(GroupBox1, Overlap, 0, 4, 5);
    column->addWidget(B4, Change, 2, 1, 2);
    column->addWidget(B3, Ban, 2, 1, 2);
    column->addWidget(B2, Insert, 2, 1, 2);
    column->addWidget(B1, Send, 1, 1, 2);
    // What the column has beyond its design height stays empty below the buttons.
    column->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), Rest, 0, 1, 5);
    column->setRowStretch(Rest, 1);

    auto* top = box<QHBoxLayout>();
    top->addWidget(M1, 1);
    top->addSpacing(11);
    top->addLayout(column);
    top->addSpacing(6);

    // The nickname line 1 pixel lower than the list beside it.
    auto* names = box<QHBoxLayout>();
    names->addStrut(22);
    names->addWidget(M2, 1, Qt::AlignBottom);
    names->addSpacing(3);
    names->addWidget(CB1, 0, Qt::AlignTop);
    names->addSpacing(2);

    auto* message = box<QHBoxLayout>();
    message->addWidget(M3, 1);
    message->addSpacing(2);

    auto* status = box<QHBoxLayout>();
    status->addWidget(Panel2, 0, Qt::AlignTop);
    status->addSpacing(7);
    status->addWidget(Panel3, 1, Qt::AlignTop);

    auto* right = box<QVBoxLayout>();
    right->addLayout(top, 1);
    right->addSpacing(6);
    right->addLayout(names);
    right->addSpacing(27);
    right->addLayout(message);
    right->addSpacing(2);
    right->addLayout(status);

    // The rating bar, 33 wide, lies under the first pixel column of the controls right of it.
    auto* area = new QGridLayout(content);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    area->setColumnMinimumWidth(0, 32);
    area->setColumnStretch(1, 1);
    area->addWidget(R1, 0, 0, 1, 2, Qt::AlignLeft);
    area->addLayout(right, 0, 1);
}

void TCAT::buildZoom()
{
    auto zoom = [this](const char* name, const QList<QKeySequence>& keys, std::function<int()> size) {
        auto* a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, size = std::move(size)] { setViewPointSize(size(), true); });
        addAction(a);
    };
    // Ctrl with "+" or "=" (the same key without Shift), or the keypad's; Ctrl+0 goes back to
    // the window's font.
    zoom("zoomIn", {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
         [this] { return viewPointSize() + 1; });
    zoom("zoomOut", {QKeySequence::ZoomOut}, [this] { return viewPointSize() - 1; });
    zoom("zoomReset", {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { return font().pointSize(); });

    if (const auto settings = m_client.settings()) {
        const QVariant kept = settings->value(ViewPointSizeKey);
        if (kept.isValid())
            setViewPointSize(kept.toInt(), false);
    }
}

int TCAT::viewPointSize() const
{
    return M1->font().pointSize();
}

void TCAT::setViewPointSize(int pointSize, bool keep)
{
    pointSize = std::clamp(pointSize, ViewPointSizeMin, ViewPointSizeMax);
    // The window's own size is the view's without a font of its own.
    const bool own = pointSize != font().pointSize();
    if (own) {
        QFont f = font();
        f.setPointSize(pointSize);
        M1->setFont(f);
    } else {
        M1->setFont(QFont());
    }
    const auto settings = keep ? m_client.settings() : nullptr;
    if (!settings)
        return;
    if (own)
        settings->setValue(ViewPointSizeKey, pointSize);
    else
        settings->remove(ViewPointSizeKey);
}

bool TCAT::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content && event->type() == QEvent::Resize)
        col->setGeometry(0, 0, content->width(), content->height());
    return QMainWindow::eventFilter(watched, event);
}

void TCAT::closeEvent(QCloseEvent* event)
{
    if (m_client.hasEnded()) {
        event->accept();
        return;
    }
    event->ignore();
    // From the start-up tick on the title bar's close button does nothing.
    if (!m_closeRefused)
        m_client.end();
}

void TCAT::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Only what happens on the screen is the participant's choice; a hidden window's state
    // changes come from its leaving the screen.
    if (event->type() == QEvent::WindowStateChange && isVisible() && !(windowState() & Qt::WindowMinimized))
        m_keepMaximised = windowState() & Qt::WindowMaximized;
    if (event->type() == QEvent::ApplicationPaletteChange)
        keepMenuColours();
    // The member has seen the window: the next lines of others start a new burst.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_otherLinesAtMs = -1;
}

void TCAT::showEvent(QShowEvent* event)
{
    // A window manager forgets the state of a window that leaves the screen (the start-up
    // tick's hiding, the flag change that hides it): every show puts back the maximised state
    // unless the participant restored the window while it was on the screen.
    if (!event->spontaneous() && m_keepMaximised && !(windowState() & Qt::WindowMaximized))
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    QMainWindow::showEvent(event);
}

Colour TCAT::styleColour() const
{
    if (auto own = colours::ownBackground(col))
        return *own;
    return colours::background(this);
}

void TCAT::setStyle(const Colour& style, const Colour& fields)
{
    colours::setBackground(col, style);
    colours::setBackground(M1, fields);
    colours::setBackground(M2, fields);
    colours::setBackground(M3, fields);
}

// ---- The chat view -------------------------------------------------------------------

store::Lines TCAT::viewLines() const
{
    return M1->lines();
}

qsizetype TCAT::viewLineCount() const
{
    return M1->lineCount();
}

void TCAT::setViewLines(store::Lines lines, bool refreshBlank)
{
    M1->clearLog();
    M1->setLocalLines(std::move(lines));
    m_viewRefreshBlank = refreshBlank;
    m_viewEndOnly = false;
    // What is shown no longer is the log as the follower last saw it: read it whole next time.
    ++m_viewGeneration;
}

namespace {

// Bytes that only end a line: what a writer puts before its own lines to complete a torn one.
bool onlyLineEnds(QByteArrayView bytes)
{
    for (char c : bytes)
        if (c != '\r' && c != '\n')
            return false;
    return true;
}

} // namespace

void TCAT::noticeOtherClientsLines(QByteArrayView lines)
{
    // Only this window itself in front stops it: one of the program's other windows does not.
    if (!isVisible() || QApplication::activeWindow() == this)
        return;
    m_client.requestAttention(this);
    // A burst: lines that come in less than BurstPauseMs after the ones before, while the
    // window stays inactive. Its first lines are told; the titles stay as they are.
    constexpr qint64 BurstPauseMs = 60 * 1000;
    const qint64 now = m_client.monotonicMs();
    const bool burstGoesOn = m_otherLinesAtMs >= 0 && now - m_otherLinesAtMs < BurstPauseMs;
    m_otherLinesAtMs = now;
    if (burstGoesOn)
        return;
    if (const auto said = store::chatlog::firstSaid(lines))
        m_client.noticeOnDesktop(said->nick.isEmpty() ? QStringLiteral("Razeve-Chat") : said->nick, said->text);
}

store::ChatLogFollower::Result TCAT::followLog(LogFollow& follow, quint64 generation, const store::SharedFolder& folder,
                                               store::SharedFolder::StatAhead* ahead)
{
    if (follow.generation != generation) {
        follow.log.reset();
        follow.generation = generation;
    }
    return follow.log.poll(folder, ahead);
}

TCAT::LogSeen TCAT::catchUpLook(LogFollow& follow, quint64 generation, const store::SharedFolder& folder)
{
    try {
        return followLog(follow, generation, folder);
    } catch (const store::StoreError&) {
        return std::nullopt;
    }
}

// The view holds the log's complete lines exactly as the follower handed them out, then its
// own lines (the refresh's empty line, lines a failed write left); each reload puts the
// empty line back.
void TCAT::reloadChat(const store::ChatLogFollower::Result& r)
{
    switch (r.change) {
    case store::ChatLogFollower::Change::Missing:
        // No log: the view keeps its lines.
        return;
    case store::ChatLogFollower::Change::Unchanged:
        break;
    case store::ChatLogFollower::Change::Appended:
        // This client's own lines came in right after it wrote them (catchUp): what a tick
        // finds new was written by another client.
        M1->appendLog(r.bytes);
        if (m_loadedOnce)
            noticeOtherClientsLines(r.bytes);
        break;
    case store::ChatLogFollower::Change::Replaced:
        takeWholeLog(r.bytes, r.endOnly);
        break;
    }
    m_loadedOnce = true;
    M1->setLocalLines({QByteArray()});
    m_viewRefreshBlank = true;
    M1->followRefresh();
}

void TCAT::takeWholeLog(QByteArray bytes, bool endOnly)
{
    // After the log's end alone, what is in sight stays in sight as the older lines come.
    if (m_viewEndOnly)
        M1->setLogBefore(std::move(bytes));
    else
        M1->setLog(std::move(bytes));
    m_viewEndOnly = endOnly;
}

bool TCAT::catchUp(const QByteArray& own, LogSeen seen)
{
    if (!seen)
        return false;
    store::ChatLogFollower::Result& r = *seen;
    bool arrived = false;
    switch (r.change) {
    case store::ChatLogFollower::Change::Missing:
    case store::ChatLogFollower::Change::Unchanged:
        break;
    case store::ChatLogFollower::Change::Appended:
        arrived = r.bytes.endsWith(own);
        // What another client wrote just before this client's own lines.
        if (const QByteArrayView other = QByteArrayView(r.bytes).first(r.bytes.size() - (arrived ? own.size() : 0));
            !onlyLineEnds(other))
            noticeOtherClientsLines(other);
        M1->appendLog(r.bytes);
        break;
    case store::ChatLogFollower::Change::Replaced:
        arrived = r.bytes.endsWith(own);
        takeWholeLog(std::move(r.bytes), r.endOnly);
        break;
    }
    if (arrived) {
        M1->setLocalLines({});
        m_viewRefreshBlank = false;
        M1->scrollToEnd();
    }
    return arrived;
}

bool TCAT::writeOwnLines(store::Lines lines, bool afterLog, bool withView, WriteOwn write, Client::Step step)
{
    // The view is read when the steps before this one have shown their results, after what
    // the caller's own preparation reads.
    step.prepare = [this, lines = std::move(lines), afterLog, withView, write = std::move(write),
                    before = std::move(step.prepare)](Client::Step& s) {
        if (before)
            before(s);
        struct State {
            OwnWrite own;
            LogSeen seen;
            store::ViewCopy view;
        };
        auto state = std::make_shared<State>();
        // The view's log bytes are shared, not copied: the write lets go of them before the
        // view takes what the log gained, so that append copies nothing either.
        if (withView)
            state->view = store::ViewCopy(M1->log().bytes(), M1->localLines());
        const quint64 generation = m_viewGeneration;
        s.work = [state, write, blank = m_viewRefreshBlank, follow = m_follower,
                  generation](const store::SharedFolder& folder) {
            try {
                const auto letGo = qScopeGuard([&] { state->view = {}; });
                write(folder, state->view, blank, state->own);
            } catch (const store::StoreError&) {
                if (state->own.show)
                    state->seen = catchUpLook(*follow, generation, folder);
                throw;
            }
            // A write may decline without failing (show false): then nothing changed.
            if (!state->own.show)
                return;
            state->own.written = true;
            state->seen = catchUpLook(*follow, generation, folder);
        };
        s.then = [this, state, lines, afterLog, generation, then = std::move(s.then)](bool done) {
            if (state->own.show)
                showOwnLines(lines, state->own.written, afterLog, std::move(state->seen), generation);
            if (then)
                then(done);
        };
    };
    return m_client.post(std::move(step));
}

bool TCAT::announce(const QByteArray& line, std::function<void(bool written)> after, QWidget* busy, const void* once)
{
    Client::Step step;
    step.busy = busy;
    step.once = once;
    if (after)
        step.then = std::move(after);
    return writeOwnLines(
        {line}, false, true,
        [line](const store::SharedFolder& folder, const store::ViewCopy& view, bool blank, OwnWrite&) {
            store::appendAnnouncement(folder, view, blank, line);
        },
        std::move(step));
}

void TCAT::showOwnLines(const store::Lines& lines, bool written, bool afterLog, LogSeen seen, quint64 generation)
{
    // A view replaced since the write was posted: the follower's look belongs to the old one.
    if (generation != m_viewGeneration)
        seen.reset();
    // What this client added: after the refresh's empty line unless it follows the log.
    const QByteArray own = (m_viewRefreshBlank && !afterLog ? QByteArrayLiteral("\r\n") : QByteArray()) +
                           store::joinLines(lines);
    // Whatever the write reported, the follower read what the log gained since its last
    // look (no full reread); the lines that did not reach the log stay in this view until
    // the next reload: after the log's (sending) or after the view's own lines.
    if (catchUp(own, std::move(seen)) || written)
        return;
    store::Lines local = afterLog ? store::Lines() : M1->localLines();
    local += lines;
    M1->setLocalLines(std::move(local));
    m_viewRefreshBlank = false;
    M1->scrollToEnd();
}

// ---- Timers --------------------------------------------------------------------------

void TCAT::Timer2Timer()
{
    if (QWidget* found = windows::findTopLevel(m_client, Caption)) {
        if (found == this)
            m_closeRefused = true;
        windows::deleteCloseCommand(found);
    }
    ChatShown = false;
    hide();
    m_client.Admin->hide();
    m_client.Reg->centreOnScreen();
    m_client.Reg->showFront();
    Timer2->stop();
}

// What a tick's file work found, in the order of its steps; a step that failed and those
// after it are left empty.
struct TCAT::TickSeen {
    bool reloaded = false; // step 3 ran (the log is looked at only with a profile)
    LogSeen log;
    std::optional<store::Lines> profile; // step 5
    bool blocking = false;               // step 10 blocks the profile
    std::optional<store::Lines> blocked; // step 10: the profile as written blocked
    quint64 generation = 0;
};

void TCAT::Timer1Timer()
{
    // A tick that comes while the last one's work is still running is skipped: its timer
    // brings the next.
    if (m_client.pending(Timer1))
        return;
    sweepLeftovers();
    // The tick's steps start once the steps before it have shown their results. Steps 3, 5
    // and 10 touch files: on the work queue, in their order; the rest is shown when the work
    // comes back, up to the step that failed.
    Client::Step step;
    step.key = TickKey;
    step.once = Timer1;
    step.prepare = [this](Client::Step& s) {
        // 1. Start-up check.
        if (!m_client.Reg->isVisible() && !ChatShown) {
            show();
            raise();
            activateWindow();
            ChatShown = true;
            m_client.IntP->centreOnScreen();
            m_client.IntP->showFront();
        }
        // 2. Default user.
        if (CurrentUser.isEmpty())
            CurrentUser = QStringLiteral("Default");
        auto seen = std::make_shared<TickSeen>();
        seen->generation = m_viewGeneration;
        s.work = [seen, follow = m_follower, user = CurrentUser](const store::SharedFolder& folder) {
            const QString profilePath = store::profile::path(user);
            // The profile's read (step 5) is its existence test (step 3) too; only when the read
            // fails is the test made on its own (a link to a profile passes it), then the
            // failure reported after the chat reload as before. The follower's one look is the
            // log's existence test.
            // Where the share takes calls side by side, the log's attributes are looked at beside
            // the profile's read: the follower's look then starts from them.
            const auto logAhead = folder.statAhead(store::chatlog::FileName);
            std::optional<store::Lines> profile;
            std::exception_ptr failed;
            try {
                profile = follow->profile.read(folder, profilePath);
            } catch (const store::StoreError&) {
                failed = std::current_exception();
            }
            if (profile || !folder.locateFile(profilePath, QString()).isEmpty())
                seen->log = followLog(*follow, seen->generation, folder, logAhead.get());
            seen->reloaded = true;
            if (failed)
                std::rethrow_exception(failed);
            seen->profile = std::move(profile);
            // The status line's counters (step 6) are read before step 10 may write.
            store::total(*seen->profile);
            if (store::readInteger(store::lineAt(*seen->profile, store::profile::PointsRemoved)) < -50) {
                seen->blocking = true;
                seen->blocked = store::setState(folder, profilePath, QByteArrayLiteral("0"));
            }
        };
        s.then = [this, seen](bool) {
            refreshSteps(*seen);
            // The log's end alone came first (a large log at start): the whole log right behind it.
            if (seen->log && seen->log->endOnly && seen->generation == m_viewGeneration)
                Timer1Timer();
        };
    };
    m_client.post(std::move(step));
}

void TCAT::sweepLeftovers()
{
    // Temporary files that killed clients left behind are removed every few minutes, under
    // the lock; a sweep that cannot run now (the lock busy, the share away) waits for the next.
    constexpr qint64 SweepEveryMs = 5 * 60 * 1000;
    const qint64 now = m_client.monotonicMs();
    if (m_lastSweepMs < 0)
        m_lastSweepMs = now; // the first one a few minutes after start
    if (now - m_lastSweepMs < SweepEveryMs)
        return;
    m_lastSweepMs = now;
    Client::Step step;
    step.work = [](const store::SharedFolder& folder) {
        try {
            folder.sweepTemporaries();
        } catch (const store::StoreError&) {
        }
    };
    m_client.post(std::move(step));
}

void TCAT::refreshSteps(const TickSeen& seen)
{
    // 3. Chat reload.
    if (!seen.reloaded)
        return;
    if (seen.log && seen.generation == m_viewGeneration)
        reloadChat(*seen.log);
    // 4. Text contrast rule: each line's text stands out on its own background (black or
    // white by its luminance). No step before the colour spreading changes the view's colour.
    const Colour view = colours::background(M1);
    for (QWidget* w : {static_cast<QWidget*>(M1), static_cast<QWidget*>(M2), static_cast<QWidget*>(M3)})
        setTextIfChanged(w, colours::textOn(colours::paintedBehind(w)));
    // 5. Profile load.
    if (!seen.profile)
        return;
    PP = *seen.profile;
    // 6. Status line.
    const qint32 total = store::total(PP);
    namespace profile = store::profile;
    const auto line = [this](int i) { return store::decode(store::lineAt(PP, i)); };
    const QString eight(8, QLatin1Char(' '));
    const QString status = tr("Messages written - ") + line(profile::MessagesWritten) + eight +
                           tr("Points received - ") + line(profile::PointsReceived) + eight + tr("Points removed - ") +
                           line(profile::PointsRemoved) + eight + tr("Grand total - ") + QString::number(total) +
                           eight + tr("Extra - ") + line(profile::Extra);
    if (Panel3->text() != status)
        Panel3->setText(status);
    // 7. Rating bar, held within its range.
    R1->setValue(store::clampToBar(total));
    // 8. Colour spreading.
    setBackgroundIfChanged(Panel2, view);
    setBackgroundIfChanged(Panel3, view);
    const Colour style = styleColour();
    setBackgroundIfChanged(CB1, style);
    setBackgroundIfChanged(GroupBox2, style);
    setBackgroundIfChanged(GroupBox1, style);
    setBackgroundIfChanged(this, style);
    // The chat view and col show the window's colour while they have none of their own.
    for (QWidget* w : {static_cast<QWidget*>(M1), static_cast<QWidget*>(col)})
        if (!colours::ownBackground(w) && w->palette().color(QPalette::Base) != style.resolved())
            colours::paintBackground(w, style.resolved());
    // 9. Rank title of the bar's position.
    const QString title = store::rankTitle(R1->value()).value_or(Panel2->text());
    if (Panel2->text() != title)
        Panel2->setText(title);
    // 10. Automatic block (written by the work when the points removed are below -50). The
    // buffer says blocked also when the write failed.
    if (seen.blocking)
        store::replaceLine(PP, profile::State, QByteArrayLiteral("0"));
    if (seen.blocked)
        PP = *seen.blocked;
}

// ---- Sending and announcements -------------------------------------------------------

void TCAT::B1Click()
{
    const QString text = M3->text();
    // A send still pending: the same text again sends nothing more; another text is sent
    // after it, in the order of the clicks.
    if (!m_sending.isEmpty() && m_sending.back().text == text)
        return;
    if (store::lineAt(PP, 0) == "0") {
        m_client.dialogs().information(tr("Messages cannot be sent from this profile"));
        return;
    }
    const QString nick = M2->text();
    const store::Lines block = store::chatlog::messageBlock(nick, text);
    // The profile the send raises is PP as the steps before it left it; PP becomes the
    // profile as loaded, then as raised, as far as the send got.
    auto profile = std::make_shared<store::Lines>();
    auto buffer = std::make_shared<std::optional<store::Lines>>();
    Client::Step step;
    step.prepare = [this, profile](Client::Step&) { *profile = PP; };
    auto state = std::make_shared<SendState>();
    step.then = [this, buffer, state, text](bool) {
        if (*buffer)
            PP = std::move(**buffer);
        if (state->givenUp)
            m_unsent.append(text);
        m_sending.removeFirst();
        showSending();
    };
    if (!m_unsentNote.isEmpty() && statusBar()->currentMessage() == m_unsentNote)
        statusBar()->clearMessage();
    m_unsentNote.clear();
    m_sending.append({text, state});
    ++m_sendingSerial;
    showSending();
    writeOwnLines(
        block, true, false,
        [buffer, profile, state, user = CurrentUser, nick, text,
         follow = m_follower](const store::SharedFolder& folder, const store::ViewCopy&, bool, OwnWrite& own) {
            state->began = true;
            store::SendProgress progress = store::SendProgress::Nothing;
            store::Lines raised = *profile;
            try {
                // The follower belongs to the file work, as this step does.
                store::sendMessage(folder, user, nick, text, raised, &progress, &follow->log);
            } catch (const store::StoreError& error) {
                state->givenUp = error.kind() == store::StoreError::Kind::Cancelled;
                // A log that could not be read or a lock not had changes nothing.
                own.show = progress != store::SendProgress::Nothing;
                own.written = progress == store::SendProgress::LogWritten;
                if (own.show)
                    *buffer = std::move(raised);
                throw;
            }
            *buffer = std::move(raised);
        },
        std::move(step));
}

void TCAT::dm2Click()
{
    PreviousNick = M2->text();
    M2->clear();
}

void TCAT::CNClick()
{
    // Left empty: the nickname had stays, and nothing is announced.
    if (M2->text().isEmpty()) {
        M2->setText(PreviousNick);
        return;
    }
    announce(store::chatlog::nickAnnouncement(PreviousNick, M2->text()));
}

void TCAT::dm1Click()
{
    // Only the prompt goes: a member's own text stays however the focus comes back.
    if (M3->text() == messagePrompt())
        M3->clear();
}

void TCAT::Panel1Click()
{
    M3->setText(CB1->currentText());
}

void TCAT::CB1Change()
{
    const QString text = CB1->currentText();
    CB1->addItem(text);
    CB1->setEditText(text);
}

void TCAT::N25Click()
{
    announce(store::chatlog::helpRequest(M2->text()), {}, nullptr, N25);
}

void TCAT::B2Click()
{
    m_client.QM->showFront();
}

void TCAT::Button1Click()
{
    m_client.BANNER->showFront();
}

void TCAT::B4Click()
{
    m_client.IntP->showFront();
}
