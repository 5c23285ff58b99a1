// The window as built from its stored description, against the designed control table.

#include "platform/vcl/shell.h"
#include "telephony/quirofoneLib_TLB.h"
#include "ui/auto_size_label.h"
#include "window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <map>

namespace {

// Selects both the widget class that hasKind() demands and the accessor that shownText() reads
// with.
enum class Kind { Panel, Label, Edit, Control, Picture, Button, GroupBox, Radio, Memo, Check };

// The expected state of one control. The geometry is relative to the parent, and the tab number
// orders a control among its siblings only, so 0 occurs once under each parent.
struct Row {
    const char* name;
    Kind kind;
    const char* parent;
    QRect geometry;
    const char* text; // null: not a fixed text (the log)
    int tab;          // -1: no tab stop of its own
};

// Texts as shown once the window is up; positions and sizes in pixels.
const Row kTable[] = {
    {"Panel1", Kind::Panel, "TForm1", {3, 1, 174, 80}, "", 0},
    {"Label1", Kind::Label, "Panel1", {7, 7, 120, 13}, "Nº Máx. de Portas:", -1},
    {"lblNumPortas", Kind::Label, "Panel1", {134, 7, 4, 13}, "", -1},
    {"Label4", Kind::Label, "Panel1", {11, 43, 35, 13}, "Porta:", -1},
    {"txtPorta", Kind::Edit, "Panel1", {48, 39, 57, 21}, "1", 0},
    {"Qfon", Kind::Control, "Panel1", {136, 40, 32, 32}, "", -1},
    {"Panel2", Kind::Panel, "TForm1", {179, 1, 365, 80}, "", 1},
    {"Image1", Kind::Picture, "Panel2", {209, 0, 156, 79}, "", -1},
    {"btnInicia", Kind::Button, "Panel2", {5, 11, 105, 25}, "Inicia Quirofone", 0},
    {"btnFinaliza", Kind::Button, "Panel2", {5, 42, 105, 25}, "Finaliza Quirofone", 1},
    {"btnAtende", Kind::Button, "Panel2", {120, 12, 75, 25}, "Atende", 2},
    {"btnDesliga", Kind::Button, "Panel2", {120, 40, 75, 25}, "Desligar", 3},
    {"GroupBox1", Kind::GroupBox, "TForm1", {4, 83, 541, 198}, "Configurações", 2},
    {"lblTwist1", Kind::Label, "GroupBox1", {10, 27, 45, 13}, "Twist 1:", -1},
    {"lblTwist2", Kind::Label, "GroupBox1", {100, 27, 45, 13}, "Twist 2:", -1},
    {"Label3", Kind::Label, "GroupBox1", {7, 62, 72, 13}, "Identificador", -1},
    {"Label2", Kind::Label, "GroupBox1", {304, 26, 131, 13}, "Limiar de Silêncio(dB):", -1},
    {"txtTwist1", Kind::Edit, "GroupBox1", {57, 22, 38, 21}, "", 0},
    {"txtTwist2", Kind::Edit, "GroupBox1", {147, 22, 38, 21}, "", 1},
    {"optDTMF", Kind::Radio, "GroupBox1", {192, 24, 57, 17}, "DTMF", 2},
    {"optMFP", Kind::Radio, "GroupBox1", {251, 24, 43, 17}, "MFP", 3},
    {"memLog", Kind::Memo, "GroupBox1", {2, 76, 416, 120}, nullptr, 4},
    {"btnLimpa", Kind::Button, "GroupBox1", {422, 153, 115, 25}, "<< Limpa Log", 5},
    {"btnExibe", Kind::Button, "GroupBox1", {422, 127, 115, 25}, "Exibe Bina no Log", 6},
    {"btnAplica", Kind::Button, "GroupBox1", {422, 101, 115, 25}, "Aplicar Conf.", 7},
    {"txtLimiarSilencio", Kind::Edit, "GroupBox1", {436, 21, 51, 21}, "", 8},
    {"LeiaMe", Kind::Button, "GroupBox1", {422, 75, 115, 25}, "Leia Me", 9},
    {"ckHabilitaFSK", Kind::Check, "GroupBox1", {194, 48, 151, 17}, "Habilita detecção FSK", 10},
};

// The casts are unchecked, so the kind must match the widget's real class; hasKind() is the test
// for that.
QString shownText(QWidget* w, Kind kind) {
    switch (kind) {
    case Kind::Label:
        return static_cast<QLabel*>(w)->text();
    case Kind::Edit:
        return static_cast<QLineEdit*>(w)->text();
    case Kind::Button:
    case Kind::Radio:
    case Kind::Check:
        return static_cast<QAbstractButton*>(w)->text();
    case Kind::GroupBox:
        return static_cast<QGroupBox*>(w)->title();
    case Kind::Memo:
        return static_cast<QPlainTextEdit*>(w)->toPlainText();
    default:
        // Panels, the picture and the control have no text to read; the null string returned
        // equals the empty text in their rows.
        return QString();
    }
}

// Tells whether the widget is of the class its kind stands for, using qobject_cast so that a wrong
// class gives false instead of a bad pointer.
bool hasKind(QWidget* w, Kind kind) {
    switch (kind) {
    case Kind::Panel:
        // QFrame is also the base of labels and text edits, so the class alone proves little; the
        // sunken panel style is required as well.
        return qobject_cast<QFrame*>(w) && static_cast<QFrame*>(w)->frameShape() == QFrame::Panel &&
               static_cast<QFrame*>(w)->frameShadow() == QFrame::Sunken;
    case Kind::Label:
        return qobject_cast<AutoSizeLabel*>(w);
    case Kind::Edit:
        return qobject_cast<QLineEdit*>(w);
    case Kind::Control:
        return qobject_cast<Tquirofone*>(w);
    case Kind::Picture:
        // A picture is a plain QLabel. Excluding AutoSizeLabel keeps a text label from passing as
        // a picture.
        return qobject_cast<QLabel*>(w) && !qobject_cast<AutoSizeLabel*>(w);
    case Kind::Button:
        return qobject_cast<QPushButton*>(w);
    case Kind::GroupBox:
        return qobject_cast<QGroupBox*>(w);
    case Kind::Radio:
        return qobject_cast<QRadioButton*>(w);
    case Kind::Memo:
        return qobject_cast<QPlainTextEdit*>(w);
    case Kind::Check:
        return qobject_cast<QCheckBox*>(w);
    }
    return false;
}

class WindowLayoutTest : public WindowTest {
protected:
    // The base class resets the module's globals and the locale before the window is built. The
    // calls made while showing it are kept, and so is the state the control was given, which the
    // last test reads.
    void SetUp() override {
        WindowTest::SetUp();
        showWindow();
    }

    // findChild() searches below the window and so cannot return the window itself, hence the
    // separate case for the root. An unknown name gives null.
    QWidget* find(const char* name) const {
        if (QString::fromLatin1(name) == QLatin1String("TForm1"))
            return window.get();
        return window->findChild<QWidget*>(QString::fromLatin1(name));
    }
};

TEST_F(WindowLayoutTest, EveryControlMatchesTheTable) {
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.name);
        QWidget* w = find(row.name);
        // Stops the test here, since everything below dereferences the widget.
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(hasKind(w, row.kind));
        EXPECT_EQ(w->parentWidget(), find(row.parent));
        EXPECT_EQ(w->pos(), row.geometry.topLeft());
        if (row.kind == Kind::Label) {
            // Sized to the text in the font at hand, the left edge kept.
            const QFontMetrics metrics(w->font());
            const QString text = shownText(w, row.kind);
            // An empty label is as wide as one space, which is why lblNumPortas has a width in the
            // table although its text is empty.
            EXPECT_EQ(w->width(), metrics.horizontalAdvance(text.isEmpty() ? " " : text));
            EXPECT_EQ(w->height(), metrics.height());
            // The table's sizes are Verdana's; a stand-in for it at the same size is a few
            // pixels narrower or wider, never a different size or weight.
            EXPECT_EQ(w->height(), row.geometry.height());
            if (QFontInfo(w->font()).family() == "Verdana")
                EXPECT_EQ(w->width(), row.geometry.width());
            else
                EXPECT_NEAR(w->width(), row.geometry.width(),
                            std::max(4.0, 0.06 * row.geometry.width()));
        } else {
            EXPECT_EQ(w->size(), row.geometry.size());
        }
        // The log's row has a null text and skips this comparison.
        if (row.text) {
            EXPECT_EQ(shownText(w, row.kind), QString::fromUtf8(row.text));
        }
        EXPECT_TRUE(w->isVisible());
    }
}

TEST_F(WindowLayoutTest, ButtonsEnabledOnceShown) {
    // Used as a set: only the keys are looked up. Every other row, labels and containers included,
    // must be enabled.
    const std::map<QString, bool> disabled{
        {"btnFinaliza", true}, {"btnAplica", true}, {"btnExibe", true}};
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(find(row.name)->isEnabled(), !disabled.contains(QString::fromLatin1(row.name)));
    }
}

TEST_F(WindowLayoutTest, TabOrderWithinEachParentFollowsTheTable) {
    // The focus chain, reduced to the controls the tab key stops at; a radio button keeps its
    // place in the order whether or not it is the group's stop at the moment.
    std::vector<QWidget*> chain;
    // The focus chain is a ring, so the walk starts after the window and ends when it comes back
    // to it. Widgets that belong to another top-level window are left out.
    for (QWidget* w = window->nextInFocusChain(); w != window.get(); w = w->nextInFocusChain())
        if (((w->focusPolicy() & Qt::TabFocus) || qobject_cast<QRadioButton*>(w)) &&
            w->window() == window.get())
            chain.push_back(w);

    std::map<QString, std::vector<QString>> expected; // parent -> children by tab order
    // Collects pairs of tab number and name so that sorting puts the names in tab order. Labels,
    // the picture and the control drop out through their -1, and containers are left out because
    // they are not stops themselves.
    std::map<QString, std::vector<std::pair<int, QString>>> byParent;
    for (const Row& row : kTable)
        if (row.tab >= 0 && row.kind != Kind::Panel && row.kind != Kind::GroupBox)
            byParent[QString::fromLatin1(row.parent)].push_back({row.tab, row.name});
    for (auto& [parent, children] : byParent) {
        std::sort(children.begin(), children.end());
        for (const auto& [tab, name] : children)
            expected[parent].push_back(name);
    }

    std::map<QString, std::vector<QString>> actual;
    // Gets an entry each time the chain moves to another parent. A chain that left Panel1 and came
    // back would list it twice and fail, which the per-parent lists in actual would not reveal.
    std::vector<QString> parentsInChain;
    for (QWidget* w : chain) {
        const QString parent = w->parentWidget()->objectName();
        actual[parent].push_back(w->objectName());
        if (parentsInChain.empty() || parentsInChain.back() != parent)
            parentsInChain.push_back(parent);
    }
    EXPECT_EQ(actual, expected);
    // The containers in their own tab order: Panel1, Panel2, GroupBox1.
    EXPECT_EQ(parentsInChain, (std::vector<QString>{"Panel1", "Panel2", "GroupBox1"}));
}

// The name of the control that has the focus after `key` is pressed on `from`.
std::string focusAfter(QWidget* from, Qt::Key key) {
    // Events are processed after the focus request and again after the key, so that pending focus
    // changes are finished before the result is read.
    from->setFocus();
    QApplication::processEvents();
    // Qt reports Shift+Tab as the Backtab key with the Shift modifier, so the made-up event
    // carries both.
    QKeyEvent press(QEvent::KeyPress, key,
                    key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    QApplication::processEvents();
    // An empty name means that nothing has the focus, which matches no expected control.
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                       : std::string();
}

// With the button named by checked turned on, pressing key on from must move the focus to lands.
struct RadioStopCase {
    const char* checked;
    const char* from;
    Qt::Key key;
    const char* lands;
};

// Tab and Shift+Tab enter the radio group at its checked button and leave it from there.
TEST_F(WindowLayoutTest, CheckedRadioButtonIsTheGroupsOnlyTabStop) {
    // Focus requests take effect only in the active window; without this there might be no focus
    // widget to send the key to.
    QApplication::setActiveWindow(window.get());
    // The last case repeats the first after optMFP has been checked, so it also shows that the
    // group's stop moves back with the check mark.
    const RadioStopCase cases[] = {
        {"optDTMF", "memLog", Qt::Key_Backtab, "optDTMF"},
        {"optDTMF", "txtTwist2", Qt::Key_Tab, "optDTMF"},
        {"optDTMF", "optDTMF", Qt::Key_Tab, "memLog"},
        {"optMFP", "memLog", Qt::Key_Backtab, "optMFP"},
        {"optMFP", "txtTwist2", Qt::Key_Tab, "optMFP"},
        {"optMFP", "optMFP", Qt::Key_Backtab, "txtTwist2"},
        {"optDTMF", "memLog", Qt::Key_Backtab, "optDTMF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.checked) + " checked, from " + c.from);
        window->findChild<QRadioButton*>(c.checked)->setChecked(true);
        EXPECT_EQ(focusAfter(find(c.from), c.key), c.lands);
    }
}

// As on the platform the window comes from, a focused button is clicked by Enter, by the
// keypad's Enter and by Space; Enter in an edit box clicks nothing.
TEST_F(WindowLayoutTest, EnterKeypadEnterAndSpaceClickTheFocusedButton) {
    // The clicks below run the window's own handlers too; with this opener, anything they ask the
    // shell to open is ignored.
    vcl::setShellOpener([](const QString&) {});
    QApplication::setActiveWindow(window.get());
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {{"Enter", Qt::Key_Return, Qt::NoModifier},
                        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                        {"Space", Qt::Key_Space, Qt::NoModifier}};
    std::vector<QPushButton*> buttons;
    for (const Row& row : kTable)
        if (row.kind == Kind::Button)
            buttons.push_back(static_cast<QPushButton*>(find(row.name)));
    // Guards the loops below: with no buttons collected they would pass without testing anything.
    ASSERT_EQ(buttons.size(), 8u);
    // Counts by button, and a button that was not clicked has no entry, so comparing whole maps
    // also catches a click on the wrong button.
    std::map<QPushButton*, int> clicks;
    for (QPushButton* b : buttons)
        QObject::connect(b, &QPushButton::clicked, window.get(), [&clicks, b] { ++clicks[b]; });

    for (QPushButton* button : buttons) {
        for (const Key& k : keys) {
            SCOPED_TRACE(button->objectName().toStdString() + ", " + k.name);
            // A handler run by an earlier key may have disabled some buttons, and a disabled
            // button takes neither focus nor clicks.
            for (QPushButton* b : buttons)
                b->setEnabled(true);
            clicks.clear();
            button->setFocus();
            QApplication::processEvents();
            // If the focus went elsewhere, the key would test another widget, so the test stops.
            ASSERT_EQ(QApplication::focusWidget(), button);
            QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
            // Exactly one entry with the count 1: a key that clicked twice, for example on press
            // and again on release, would fail.
            EXPECT_EQ(clicks, (std::map<QPushButton*, int>{{button, 1}}));
        }
    }

    clicks.clear();
    // A button has the focus just before the edit box does, so an Enter passed on to the last
    // focused button would show up as a click.
    window->btnAplica->setFocus();
    window->txtPorta->setFocus();
    QApplication::processEvents();
    QTest::keyClick(window->txtPorta, Qt::Key_Return);
    QTest::keyClick(window->txtPorta, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(clicks.empty());
    vcl::setShellOpener({});
}

// The font the system gives for a family at 11 pixels: where the family is not installed, the
// stand-in fontconfig chooses for it.
QFontInfo designedFont(const char* family, bool bold) {
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(11);
    f.setBold(bold);
    // QFontInfo describes the font actually chosen, whereas QFont only repeats what was asked for.
    return QFontInfo(f);
}

// Both the font asked for and the font drawn with: a control whose font asked for the family
// but drew with another face, size or weight would look wrong.
TEST_F(WindowLayoutTest, FontsAreElevenPixelsVerdanaBoldForTheTwoCountLabels) {
    EXPECT_EQ(window->font().family(), "MS Sans Serif");
    EXPECT_EQ(window->font().pixelSize(), 11);
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.name);
        const QFont f = find(row.name)->font();
        // Panels, the picture and the control are expected to show the window's font; the group
        // box, though a container, has Verdana like the remaining kinds.
        const bool ownFont =
            row.kind != Kind::Panel && row.kind != Kind::Picture && row.kind != Kind::Control;
        const char* family = ownFont ? "Verdana" : "MS Sans Serif";
        const QString name = QString::fromLatin1(row.name);
        const bool bold = name == "Label1" || name == "lblNumPortas";
        EXPECT_EQ(f.family(), family);
        EXPECT_EQ(f.pixelSize(), 11);
        EXPECT_EQ(f.bold(), bold);

        const QFontInfo used(f);
        const QFontInfo designed = designedFont(family, bold);
        EXPECT_EQ(used.family(), designed.family());
        EXPECT_EQ(used.styleName(), designed.styleName());
        EXPECT_EQ(used.pixelSize(), 11);
        EXPECT_EQ(used.bold(), bold);
        EXPECT_EQ(used.fixedPitch(), designed.fixedPitch());
    }
}

TEST_F(WindowLayoutTest, WindowCaptionPlaceAndOuterSize) {
    EXPECT_EQ(window->windowTitle(), "->Exemplo de Bina para placas Quendra QX2210");
    // The frame, where the platform has one, is part of the outer size.
    EXPECT_EQ(window->frameGeometry(), QRect(174, 195, 554, 319));
    // A window of fixed size would have equal minimum and maximum sizes.
    EXPECT_NE(window->minimumSize(), window->maximumSize()) << "resizable";
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(WindowLayoutTest, HintsAreStoredButNeverShown) {
    // The hints are kept in a dynamic property, which Qt does not display; only a tool tip would
    // appear on screen.
    EXPECT_EQ(window->lblTwist1->property("hint").toString(),
              "Diferença em dB entre a primeira e segunda freqüência de DTMF -> maior valor, "
              "*menor* rigor");
    EXPECT_EQ(window->lblTwist2->property("hint").toString(),
              "Diferença entre as primeiras duas freqüências e uma terceira -> maior valor, "
              "*mais* rigor");
    // The search is recursive, so controls inside the panels and the group box are covered too.
    for (QWidget* w : window->findChildren<QWidget*>())
        EXPECT_TRUE(w->toolTip().isEmpty()) << w->objectName().toStdString();
}

TEST_F(WindowLayoutTest, MemoWrapsScrollsVerticallyAndAcceptsTyping) {
    EXPECT_EQ(window->memLog->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // With this policy the bar is there even when the text fits, so it must be visible without
    // filling the log first.
    EXPECT_EQ(window->memLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(window->memLog->verticalScrollBar()->isVisible());
    EXPECT_FALSE(window->memLog->isReadOnly());
}

TEST_F(WindowLayoutTest, RadioButtonsFormOneGroupWithDtmfChecked) {
    EXPECT_TRUE(window->optDTMF->isChecked());
    EXPECT_FALSE(window->optMFP->isChecked());
    // click() toggles as a user's click does. Checking one button must clear the other, and going
    // both ways shows that neither is stuck.
    window->optMFP->click();
    EXPECT_FALSE(window->optDTMF->isChecked());
    EXPECT_TRUE(window->optMFP->isChecked());
    window->optDTMF->click();
    EXPECT_TRUE(window->optDTMF->isChecked());
    EXPECT_FALSE(window->optMFP->isChecked());
    EXPECT_FALSE(window->ckHabilitaFSK->isChecked());
}

TEST_F(WindowLayoutTest, LabelsFollowTheirTextKeepingTheLeftEdge) {
    const QFontMetrics metrics(window->lblNumPortas->font());
    window->lblNumPortas->setText("1234");
    // The origin stays at 134, 7 while the size follows the new text, so the label grows to the
    // right only.
    EXPECT_EQ(window->lblNumPortas->geometry(),
              QRect(134, 7, metrics.horizontalAdvance("1234"), metrics.height()));
    // Emptying the text shrinks the label to the width of one space, not to zero.
    window->lblNumPortas->setText("");
    EXPECT_EQ(window->lblNumPortas->width(), metrics.horizontalAdvance(" "));
    EXPECT_EQ(window->lblNumPortas->x(), 134);
}

TEST_F(WindowLayoutTest, LogoIsDrawnUnscaledFromTheTopLeftWithItsKeyColourTransparent) {
    const QImage stored(":/bina/logo.bmp");
    ASSERT_EQ(stored.size(), QSize(156, 80));
    EXPECT_EQ(stored.format(), QImage::Format_Indexed8);
    EXPECT_EQ(stored.colorCount(), 256);

    EXPECT_FALSE(window->Image1->hasScaledContents());
    EXPECT_EQ(window->Image1->alignment(), Qt::AlignLeft | Qt::AlignTop);
    const QImage shown = window->Image1->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(156, 80)) << "the last row falls outside the 79-pixel picture";
    // The bottom-left pixel of the stored bitmap decides which colour is transparent. Row 79 is
    // the last of its 80 rows, the one the 79-pixel picture cuts off, so it must still be read
    // from the stored image.
    const QRgb key = stored.pixel(0, 79);
    int transparent = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 156; ++x) {
            // The mask drops the alpha byte, so only the colours are compared. Each pixel must be
            // fully transparent exactly when it has the key colour, and otherwise keep its stored
            // colour.
            const bool isKey = (stored.pixel(x, y) & RGB_MASK) == (key & RGB_MASK);
            EXPECT_EQ(qAlpha(shown.pixel(x, y)) == 0, isKey) << x << "," << y;
            if (isKey)
                ++transparent;
            else
                EXPECT_EQ(shown.pixel(x, y) & RGB_MASK, stored.pixel(x, y) & RGB_MASK);
        }
    // Rules out the two trivial outcomes, an image with nothing transparent and one that is
    // transparent throughout.
    EXPECT_GT(transparent, 0);
    EXPECT_LT(transparent, 156 * 80);
}

TEST_F(WindowLayoutTest, IconIsThirtyTwoPixelsOfSixteenColours) {
    const QImage icon(":/bina/bina.png");
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_LE(icon.colorCount(), 16);
    // colorCount() is 0 for an image without a palette, so this also demands an indexed icon; the
    // upper limit alone would let a true-colour one through.
    EXPECT_GT(icon.colorCount(), 1);
}

// The control receives the window's stored state byte for byte.
TEST_F(WindowLayoutTest, ControlIsGivenTheStoredState) {
    QByteArray expected;
    // Appends the lowest byte first whatever the machine's own order: 2646 is 0x0A56 and becomes
    // 56 0A 00 00.
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            expected.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // Writes one length byte and then the characters without a terminator, so a text may have at
    // most 255 bytes.
    const auto text = [&](const char* t) {
        expected.append(static_cast<char>(std::strlen(t)));
        expected.append(t);
    };
    u32(0x00040000);
    u32(2646);
    u32(1323);
    u32(0);
    text("C:\\Arquivos de programas\\Quirofone4\\StockSigs\\");
    text("C:\\Arquivos de programas\\Quirofone4");
    // Checks the expectation itself: four numbers take 16 bytes, and the texts take 1 + 46 and 1 +
    // 35, which makes 99.
    ASSERT_EQ(expected.size(), 99);

    const auto& loaded = board.loadedState();
    // The size is passed explicitly because the state contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(loaded.data()),
                         static_cast<qsizetype>(loaded.size())),
              expected);
}

} // namespace
