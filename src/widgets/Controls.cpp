/*
 * Configures Qt windows and controls through free functions that keep no state between calls; the
 * font substitutions live in Qt, for the whole process. font() only asks for a family by name, so
 * substituteFonts() has to run first for a missing Windows family to reach its chosen face.
 * Created controls belong to the parent passed in, and the Enter filter belongs to the field it
 * watches, so callers delete neither.
 */
#include "widgets/Controls.h"

#include "widgets/Focus.h"
#include "widgets/Window.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace controls {

void setUpWindow(Window* window, const char* name, const QString& caption, int outerWidth, int outerHeight,
                 Opacity opacity)
{
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(caption);
    window->setFont(font("MS Sans Serif", 8));
    window->setOuterSize(outerWidth, outerHeight);
    // 200 / 255 gives an opacity of about 0.78. Opaque sets nothing and so relies on the window
    // still having Qt's default of 1.0.
    if (opacity == Opacity::Alpha200)
        window->setWindowOpacity(200.0 / 255.0);
}

void substituteFonts()
{
    // Metric-compatible faces first; fontconfig alone would take a wider one for "MS Sans Serif".
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
    // A substitute counts only where the named family itself is missing, and the list is tried in
    // order.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos")});
    // No face of Arial Black's weight is installed: the sans face, asked for at its boldest.
    QFont::insertSubstitutions(QStringLiteral("Arial Black"), sans);
}

QFont font(const char* family, int pointSize, bool bold, bool italic)
{
    return QFont(QLatin1String(family), pointSize, bold ? QFont::Bold : QFont::Normal, italic);
}

QPushButton* button(QWidget* parent, const char* name, const QRect& geometry, const QString& caption, const QFont& font)
{
    auto* b = new QPushButton(caption, parent);
    setUpButton(b, name, font);
    b->setGeometry(geometry);
    return b;
}

void setUpButton(QPushButton* b, const char* name, const QFont& font)
{
    b->setObjectName(QLatin1String(name));
    b->setFont(font);
    // No button is the window's default: Enter presses only the focused one (focus.h).
    b->setAutoDefault(false);
}

QLineEdit* lineEdit(QWidget* parent, const char* name, const QRect& geometry, const QString& text, bool readOnly)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(geometry);
    e->setReadOnly(readOnly);
    // The cursor would otherwise stand at the end, and a text longer than the field would show its
    // tail instead of its beginning.
    e->setCursorPosition(0);
    return e;
}

void maskInput(QLineEdit* field, char mask)
{
    field->setEchoMode(QLineEdit::Password);
    // The style property takes a character code, so '*' is written as 42. The mask has to be
    // ASCII: where char is signed, a higher one would come out negative.
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(int(mask)));
}

void tabOrder(const QList<QWidget*>& controls)
{
    if (!controls.isEmpty())
        focus::setFirst(controls.front());
    // Controls A, B, C give the calls (A, B) and (B, C), each link starting where the last one
    // ended. A single control gets only the first focus.
    QWidget* previous = nullptr;
    for (QWidget* w : controls) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

QString plainText(const QPlainTextEdit* field)
{
    // toPlainText() would turn non-breaking spaces into blanks; Windows-1251 keeps them.
    QString text = field->document()->toRawText();
    // Blocks are separated by U+2029 and breaks within a block by U+2028 in the raw text. Each is
    // replaced by one character, so positions in the text stay the same.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace controls

namespace {

// Child of the field it filters, so it is destroyed with it and m_field cannot outlive its target.
class EnterFilter : public QObject {
public:
    explicit EnterFilter(QPlainTextEdit* field) : QObject(field), m_field(field) { field->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // The field never sees the key, so the break for Ctrl+Enter is inserted here. Only the
        // Ctrl bit is tested: Ctrl+Shift+Enter breaks the line too, while Shift+Enter is swallowed
        // like plain Enter.
        if (key->modifiers() & Qt::ControlModifier)
            m_field->insertPlainText(QStringLiteral("\n"));
        return true;
    }

private:
    QPlainTextEdit* m_field;
};

} // namespace

void controls::enterBreaksNoLine(QPlainTextEdit* field)
{
    new EnterFilter(field);
}
