// The Qt backend offscreen: widgets built from a form, bound both ways, and
// Qt's boxes answered by the program's conventions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/qt/QtApp.h"
#include "platform/qt/QtBoxes.h"
#include "platform/qt/QtProbe.h"
#include "platform/ui/backend.h"
#include "platform/ui/forms.h"
#include "tests/support/qt.h"

namespace {

// A form with one control of each kind, two tab pages, a frame holding two options and a
// two-element control array, shared by most tests below. Unloads are recorded in log and can be
// cancelled through cancel_unload.
class SmokeForm : public ui::Form {
public:
    SmokeForm() : ui::Form("frmSmoke", "Smoke") {
        // Positions are in twips, 15 to a pixel: 9000 x 6000 twips gives the 600 x 400 px window
        // that the first test checks.
        Move(1500, 1200, 9000, 6000);
        SSTab1.Move(120, 120, 8000, 4000);
        SSTab1.SetTabs(2);
        SSTab1.SetTabCaption(0, "First");
        SSTab1.SetTabCaption(1, "Second");
        txtName.Move(240, 600, 3000, 300);
        txtName.SetToolTipText("Your name.");
        chkOn.SetCaption("On");
        Frame1.SetCaption("Map with");
        optEarth.SetCaption("Earth");
        optMaps.SetCaption("Maps");
        // optEarth starts on, so the option group opens with one choice made.
        optEarth.SetValue(true);
        Status.SetMultiLine(true);
        Status.SetScrollBars(ui::vbVertical);
        Status.SetFontName("Courier New");
        Status.Move(120, 4200, 8000, 1200);
        cmdGo.SetCaption("Go");
        // A doubled ampersand shows as one, so the label reads "min & max".
        lblNote.SetCaption("min && max");
    }

    ui::TabStrip& SSTab1 = Add<ui::TabStrip>("SSTab1");
    // OnTab places the control on page 0 of SSTab1, and its widget's parent is the QTabWidget
    // itself.
    ui::TextBox& txtName = Add<ui::TextBox>("txtName", ui::OnTab(SSTab1, 0));
    ui::CheckBox& chkOn = Add<ui::CheckBox>("chkOn", ui::OnTab(SSTab1, 0));
    ui::Frame& Frame1 = Add<ui::Frame>("Frame1", ui::OnTab(SSTab1, 1));
    // In(Frame1) puts both options inside the group box, making them one exclusive group.
    ui::OptionButton& optEarth = Add<ui::OptionButton>("optEarth", ui::In(Frame1));
    ui::OptionButton& optMaps = Add<ui::OptionButton>("optMaps", ui::In(Frame1));
    ui::TextBox& Status = Add<ui::TextBox>("Status");
    ui::CommandButton& cmdGo = Add<ui::CommandButton>("cmdGo");
    ui::Label& lblNote = Add<ui::Label>("lblNote");
    ui::ListBox& lstItems = Add<ui::ListBox>("lstItems");
    // The elements are reached below as txtSlot(1) and txtSlot(2).
    ui::ControlArray<ui::TextBox> txtSlot = AddArray<ui::TextBox>("txtSlot", 1, 2);

    std::vector<std::string> log;
    // Copied into Cancel on every unload; a non-zero value keeps the form loaded.
    int16_t cancel_unload = 0;

protected:
    void Form_Unload(int16_t& Cancel) override {
        log.push_back("unload");
        Cancel = cancel_unload;
    }
};

class QtBackendTest : public testsupport::QtTest {
protected:
    template <class W>
    W* Widget(const ui::Control& c) {
        // Gives nullptr when the control has no widget or its widget is of another class, so an
        // ASSERT_NE also catches a wrong widget type.
        return qobject_cast<W*>(tw_qt::WidgetOf(c));
    }
};

TEST_F(QtBackendTest, WidgetsAreBuiltAtTheirTwipPositions) {
    SmokeForm f;
    // A form has no window until it is shown.
    EXPECT_EQ(tw_qt::WindowOf(f), nullptr);
    f.Show();
    QWidget* window = tw_qt::WindowOf(f);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Smoke");
    EXPECT_EQ(window->size(), QSize(600, 400));

    auto* tabs = Widget<QTabWidget>(f.SSTab1);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "Second");
    auto* name = Widget<QLineEdit>(f.txtName);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->parentWidget(), tabs);
    // Relative to the tab widget: 240, 600, 3000, 300 twips divided by 15 give 16, 40, 200, 20 px.
    EXPECT_EQ(name->geometry(), QRect(16, 40, 200, 20));
    EXPECT_EQ(name->toolTip(), "Your name.");
    EXPECT_EQ(Widget<QGroupBox>(f.Frame1)->title(), "Map with");
    EXPECT_EQ(Widget<QRadioButton>(f.optEarth)->parentWidget(), Widget<QGroupBox>(f.Frame1));
    auto* status = Widget<QPlainTextEdit>(f.Status);
    ASSERT_NE(status, nullptr);
    // The requested font is checked by pitch rather than by family, since the family that matches
    // depends on the fonts installed.
    EXPECT_TRUE(QFontInfo(status->font()).fixedPitch());
    EXPECT_EQ(Widget<QLabel>(f.lblNote)->text(), "min & max");
    // FindWidget matches the name regardless of case, and the element's objectName carries its
    // index.
    EXPECT_EQ(tw_qt::FindWidget(f, "TXTSLOT", 2)->objectName(), "txtSlot(2)");
    // Only the current page's controls show.
    EXPECT_TRUE(name->isVisible());
    // Frame1 is on page 1, which is hidden while page 0 is current.
    EXPECT_FALSE(Widget<QGroupBox>(f.Frame1)->isVisible());
}

TEST_F(QtBackendTest, PropertyChangesReachTheWidgets) {
    SmokeForm f;
    f.Show();
    f.txtName.SetText("typed by code");
    // vbGrayed maps to the tri-state check box's partial state.
    f.chkOn.SetValue(ui::vbGrayed);
    f.optMaps.SetValue(true);
    // Switching the page swaps visibility: txtName on page 0 hides and Frame1 on page 1 shows.
    f.SSTab1.SetTab(1);
    f.lstItems.AddItem("one");
    f.lstItems.AddItem("two");
    f.lstItems.SetListIndex(1);
    f.cmdGo.SetEnabled(false);
    // The widget holds "\n" where the control was given "\r\n", and the caret is moved to the end.
    f.Status.SetText("line 1\r\nline 2");
    f.SetCaption("Smoke 5.4.9");
    EXPECT_EQ(Widget<QLineEdit>(f.txtName)->text(), "typed by code");
    EXPECT_EQ(Widget<QCheckBox>(f.chkOn)->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(Widget<QRadioButton>(f.optMaps)->isChecked());
    EXPECT_FALSE(Widget<QRadioButton>(f.optEarth)->isChecked());
    EXPECT_EQ(Widget<QTabWidget>(f.SSTab1)->currentIndex(), 1);
    EXPECT_FALSE(Widget<QLineEdit>(f.txtName)->isVisible());
    EXPECT_TRUE(Widget<QGroupBox>(f.Frame1)->isVisible());
    auto* list = Widget<QListWidget>(f.lstItems);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_FALSE(Widget<QPushButton>(f.cmdGo)->isEnabled());
    auto* status = Widget<QPlainTextEdit>(f.Status);
    EXPECT_EQ(status->toPlainText(), "line 1\nline 2");
    EXPECT_EQ(status->textCursor().position(), status->toPlainText().size()) << "the caret shows the end";
    // Text() gives the "\r\n" breaks back, so appending to it and setting it again adds exactly
    // one line.
    f.Status.SetText(f.Status.Text() + "\r\nline 3");
    EXPECT_EQ(status->toPlainText(), "line 1\nline 2\nline 3");
    f.Status.SetText("fresh");
    EXPECT_EQ(status->toPlainText(), "fresh");
    f.txtSlot(1).SetText("a");
    // Turning multi-line on after text was set gives a new QPlainTextEdit that keeps the text, so
    // the widget must be looked up again.
    f.txtSlot(1).SetMultiLine(true);
    ASSERT_NE(Widget<QPlainTextEdit>(f.txtSlot(1)), nullptr) << "a multi-line box gets a multi-line widget";
    EXPECT_EQ(Widget<QPlainTextEdit>(f.txtSlot(1))->toPlainText(), "a");
    EXPECT_EQ(tw_qt::WindowOf(f)->windowTitle(), "Smoke 5.4.9");
}

TEST_F(QtBackendTest, GraphicalOptionShowsItsPicture) {
    QTemporaryDir dir;
    QString png = dir.filePath("type1.png");
    // The picture is written to a temporary folder and set before Show, so the widget is built
    // with it.
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    ASSERT_TRUE(image.save(png));
    SmokeForm f;
    f.optMaps.Move(120, 600, 900, 900);
    f.optMaps.SetPicture(png.toStdString());
    f.Show();
    auto* radio = Widget<QRadioButton>(f.optMaps);
    EXPECT_FALSE(radio->icon().isNull());
    // The icon is shown at least as high as the 32 px picture.
    EXPECT_GE(radio->iconSize().height(), 32);
    EXPECT_TRUE(Widget<QRadioButton>(f.optEarth)->icon().isNull());
}

TEST_F(QtBackendTest, UserActionsReachTheFormAndRaiseItsEvents) {
    SmokeForm f;
    std::vector<std::string> events;
    f.txtName.OnChange = [&] { events.push_back("change " + f.txtName.Text()); };
    // Setting the key to 0 drops it: typing "a!b" leaves "ab", and Change fires only for the two
    // kept keys.
    f.txtName.OnKeyPress = [&](int16_t& key) {
        if (key == '!') key = 0;
    };
    f.chkOn.OnClick = [&] { events.push_back("chk " + std::to_string(f.chkOn.Value())); };
    f.optMaps.OnClick = [&] { events.push_back("maps"); };
    f.SSTab1.OnClick = [&](int previous) { events.push_back("tab from " + std::to_string(previous)); };
    f.cmdGo.OnClick = [&] { events.push_back("go"); };
    f.Show();

    auto* name = Widget<QLineEdit>(f.txtName);
    QTest::keyClicks(name, "a!b");
    EXPECT_EQ(f.txtName.Text(), "ab");
    Widget<QCheckBox>(f.chkOn)->click();
    Widget<QTabWidget>(f.SSTab1)->setCurrentIndex(1);
    Widget<QRadioButton>(f.optMaps)->click();
    Widget<QRadioButton>(f.optMaps)->click();  // on already: stays on, no event
    Widget<QPushButton>(f.cmdGo)->click();
    // Events arrive in the order of the actions; the second click on the already checked option
    // adds nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"change a", "change ab", "chk 1", "tab from 0", "maps", "go"}));
    EXPECT_TRUE(Widget<QRadioButton>(f.optMaps)->isChecked());
    EXPECT_FALSE(f.optEarth.Value());

    auto* status = Widget<QPlainTextEdit>(f.Status);
    status->setFocus();
    QTest::keyClicks(status, "x");
    // Return inserts a line break, which Text() reports as "\r\n".
    QTest::keyClick(status, Qt::Key_Return);
    QTest::keyClicks(status, "y");
    EXPECT_EQ(f.Status.Text(), "x\r\ny");

    f.lstItems.AddItem("one");
    f.lstItems.AddItem("two");
    auto* list = Widget<QListWidget>(f.lstItems);
    // A mouse click on row 1's rectangle in the viewport selects it as a user would, and ListIndex
    // follows.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(f.lstItems.ListIndex(), 1);
}

// A double-click on a command that takes a while: the second click waits in
// the queue until the command ends, and is then let go by.
TEST_F(QtBackendTest, ClicksQueuedWhileACommandRunsAreDropped) {
    SmokeForm f;
    f.Show();
    auto* go = Widget<QPushButton>(f.cmdGo);
    // postEvent queues the press and release instead of delivering them, so they wait until
    // control returns to the event loop, like the second half of a double-click.
    auto queue_click = [go] {
        const QPointF at = QRectF(go->rect()).center();
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                go, new QMouseEvent(t, at, go->mapToGlobal(at), Qt::LeftButton,
                                    t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
    };
    int runs = 0;
    f.cmdGo.OnClick = [&] {
        ++runs;
        // Queued from inside the handler, so the click arrives while the command is still running.
        queue_click();
    };
    go->click();
    QCoreApplication::processEvents();
    // The click queued during the run is dropped once the command ends, so the handler ran only
    // once.
    EXPECT_EQ(runs, 1);
    f.cmdGo.OnClick = [&] { ++runs; };
    queue_click();  // a click after the command ended acts
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

// A run that reports every record and lets events in each time paints its
// window a few times a second; a report after a quiet spell shows at once,
// and the last one shows when the run ends.
TEST_F(QtBackendTest, ProgressIsPaintedOnAClock) {
    SmokeForm f;
    f.Show();
    QCoreApplication::processEvents();
    QWidget* view = Widget<QPlainTextEdit>(f.Status)->viewport();
    // Counts paint events on the viewport without consuming them, because eventFilter returns
    // false.
    struct Paints : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++n;
            return false;
        }
    } paints;
    view->installEventFilter(&paints);
    // A quiet spell of 250 ms before the first report, so that its Refresh paints at once.
    QTest::qWait(250);
    f.Status.AppendText(",0");
    f.Status.Refresh();
    EXPECT_EQ(paints.n, 1) << "painted at once";

    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 500; ++i) {
        f.Status.AppendText("," + std::to_string(i));
        f.Status.Refresh();
        f.lblNote.SetCaption(std::to_string(i));
        f.lblNote.Refresh();
        ui::DoEvents();
    }
    // The bound allows 3 paints plus 2 per whole 200 ms of run time; a run of 450 ms, for example,
    // allows 3 + 2 * 2 = 7 paints for 500 reports.
    EXPECT_LE(paints.n, 3 + clock.elapsed() / 200 * 2);
    const int during = paints.n;
    f.Status.AppendText(",end");
    f.Status.Refresh();
    QCoreApplication::processEvents();
    // The report made after the loop is still painted once events run, so the last state is never
    // left unpainted.
    EXPECT_GT(paints.n, during) << "the last report is painted when events run";
    view->removeEventFilter(&paints);
}

TEST_F(QtBackendTest, MovingTheWindowMovesTheForm) {
    SmokeForm f;
    f.Show();
    QWidget* window = tw_qt::WindowOf(f);
    window->move(40, 30);
    QApplication::processEvents();
    // Left and Top follow the frame's pixel position times 15.
    EXPECT_EQ(f.Left(), window->frameGeometry().left() * 15);
    EXPECT_EQ(f.Top(), window->frameGeometry().top() * 15);
    f.Move(3000, 1500, 9000, 6000);
    // 3000 and 1500 twips place the frame's top-left at 200, 100 px.
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(200, 100));
}

TEST_F(QtBackendTest, FocusFollowsBothWays) {
    SmokeForm f;
    f.Show();
    // QApplication::focusWidget reports focus only within the active window, so the form's window
    // is made active first.
    QApplication::setActiveWindow(tw_qt::WindowOf(f));
    f.txtName.SetFocus();
    EXPECT_EQ(QApplication::focusWidget(), tw_qt::WidgetOf(f.txtName));
    Widget<QPlainTextEdit>(f.Status)->setFocus();
    EXPECT_EQ(f.ActiveControl(), &f.Status);
}

TEST_F(QtBackendTest, ClosingTheWindowUnloadsTheFormUnlessCancelled) {
    SmokeForm f;
    f.Show();
    f.cancel_unload = 1;
    // Closing the window raises Form_Unload; Cancel set to 1 keeps the form loaded and its window
    // alive.
    tw_qt::WindowOf(f)->close();
    EXPECT_TRUE(f.Loaded());
    f.cancel_unload = 0;
    tw_qt::WindowOf(f)->close();
    EXPECT_FALSE(f.Loaded());
    EXPECT_EQ(tw_qt::WindowOf(f), nullptr);
    // Both closes ran Form_Unload, the cancelled one included.
    EXPECT_EQ(f.log, (std::vector<std::string>{"unload", "unload"}));
}

TEST_F(QtBackendTest, ModalShowWaitsUntilTheFormIsHidden) {
    SmokeForm f;
    bool was_modal = false;
    // A zero-time timer fires inside the modal wait that Show(vbModal) enters, because Show
    // returns only after the form is hidden.
    QTimer::singleShot(0, [&] {
        was_modal = tw_qt::WindowOf(f)->isModal();
        ui::ClickButton(f.cmdGo);
    });
    f.cmdGo.OnClick = [&] { f.Hide(); };
    f.Show(ui::vbModal);
    EXPECT_TRUE(was_modal);
    // Hiding ends the modal wait but does not unload the form.
    EXPECT_FALSE(f.Visible());
    EXPECT_TRUE(f.Loaded());
}

TEST_F(QtBackendTest, MessageBoxShowsTheButtonSetIconAndTitle) {
    // Without the hook, MsgBox shows a real QMessageBox, which the timer reads and answers.
    tw_qt::SetMessageBoxHook(nullptr);  // the real box this time
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        default_button = box->standardButton(box->defaultButton());
        box->button(QMessageBox::Cancel)->click();
    });
    ui::MsgBoxResult r = ui::MsgBox("File x\r\nalready exists.",
                                    ui::vbOKCancel + ui::vbExclamation + ui::vbDefaultButton2, "Delete/Replace File?");
    EXPECT_EQ(r, ui::vbCancel);
    EXPECT_EQ(title, "Delete/Replace File?");
    EXPECT_EQ(text, "File x\nalready exists.");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(default_button, QMessageBox::Cancel);
}

// A box shows its whole prompt (a long path has no blank to wrap at), its
// proposed answer and its title.
TEST_F(QtBackendTest, BoxesGrowToShowTheirPromptDefaultAndTitle) {
    tw_qt::SetMessageBoxHook(nullptr);
    // A path with no blank cannot wrap, so the label must be at least as wide as the path's
    // advance.
    const std::string path = "/home/analyst/projects/collisions/2024/region-north/inventory/HMZ_Data_202004.mdb";
    const std::string title = "ClassRate_to_RateTable, a box title of some length";
    int needed = 0, shown = 0, title_needed = 0, box_width = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        needed = label->fontMetrics().horizontalAdvance(QString::fromStdString(path));
        shown = label->width();
        title_needed = box->fontMetrics().horizontalAdvance(QString::fromStdString(title));
        box_width = box->width();
        box->button(QMessageBox::Ok)->click();
    });
    ui::MsgBox("Database\r\n" + path, ui::vbOKOnly, title);
    EXPECT_GE(shown, needed);
    // The box must be wider than its title's text.
    EXPECT_GT(box_width, title_needed);

    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        needed = dlg->fontMetrics().horizontalAdvance(QString::fromStdString(path));
        // The input dialog's line edit must be as wide as the path given as its default answer.
        shown = dlg->findChild<QLineEdit*>()->width();
        title_needed = dlg->fontMetrics().horizontalAdvance(QString::fromStdString(title));
        box_width = dlg->width();
        dlg->reject();
    });
    ui::InputBox("Enter the full file name:", title, path);
    EXPECT_GE(shown, needed);
    EXPECT_GT(box_width, title_needed);
}

// Messages that once ran past the edge of a box 1,000 px wide.
std::vector<std::string> LongMessages() {
    const std::string folder = "/home/analyst-with-a-long-name/Tessawin/program/";
    return {
        "Cannot find Google Earth executable\r\n(Neither Google Earth Pro nor Marble is installed, and no program on "
        "this desktop opens KML files. The \"Google Maps\" option shows the location in the web browser and needs no "
        "viewer.)",
        "No program on this desktop opened " + folder +
            "Process_for_creating_Combined_CPL_Stats.pdf (xdg-open knows no program for it).",
        "The data folder set in /home/analyst-with-a-long-name/.config/Tessawin/Tessawin.ini, section "
        "\"DataFolders\", key \"Geometry\", is not a full folder name (one starting with \"/\"):\r\n\"~/my "
        "data\"\r\n\r\nSet the key to the folder that holds the data, or remove it to use the sample data set.",
        "No program on this desktop opened " + folder +
            "sample/collisions/Detail_sample.rtf (xdg-open knows no "
            "program for it).",
        // one word longer than any screen
        folder + std::string(300, 'x') + ".csv",
        // more lines than any screen is high
        [] {
            std::string list = "These sections overlap:";
            // 80 lines after the heading, more than either screen size tried can show at once.
            for (int i = 1; i <= 80; ++i) list += "\r\nSection " + std::to_string(i) + " overlaps the next one";
            return list;
        }(),
    };
}

QString WithoutBlanks(QString text) {
    // Removing every whitespace character makes the comparison ignore where line breaks were put
    // in by wrapping.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The box shows all of `text`: no word lost, every line inside its label,
// the label inside the box (or in a pane that scrolls it), the box inside
// the screen.
void ExpectWhole(QMessageBox& box, const std::string& text, QSize screen) {
    // qt_msgbox_label is the object name QMessageBox gives its text label.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_LE(box.width(), screen.width());
    EXPECT_LE(box.height(), screen.height());
    EXPECT_EQ(WithoutBlanks(label->text()), WithoutBlanks(QString::fromStdString(text)));
    const QFontMetrics fm(label->font());
    // Measured without word wrap, so every line already broken into the label's text must fit
    // inside the label as it stands.
    const QRect need = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, label->text());
    EXPECT_LE(need.width(), label->width()) << label->text().toStdString();
    EXPECT_LE(need.height(), label->height()) << label->text().toStdString();
    QWidget* shown = label;
    // A box whose text is too tall holds the label in a scroll pane named tw_msgbox_pane, and the
    // pane is then what must fit inside the box.
    if (auto* pane = box.findChild<QScrollArea*>(QStringLiteral("tw_msgbox_pane"))) {
        EXPECT_EQ(pane->widget(), label);
        EXPECT_LE(label->width(), pane->viewport()->width());
        // The scroll range must reach the hidden part: a 2000 px label in a 500 px viewport needs
        // a maximum of at least 1500.
        EXPECT_GE(pane->verticalScrollBar()->maximum(), label->height() - pane->viewport()->height());
        shown = pane;
    }
    // The shown widget's rectangle in box coordinates must lie inside the box.
    const QRect in_box = QRect(shown->mapTo(&box, QPoint(0, 0)), shown->size());
    EXPECT_TRUE(box.rect().contains(in_box))
        << "text at " << in_box.x() << "," << in_box.y() << " " << in_box.width() << "x" << in_box.height()
        << " in a box " << box.width() << "x" << box.height();
}

TEST_F(QtBackendTest, LongMessagesWrapWithinTheScreenAndLoseNoWord) {
    for (QSize screen : {QSize(800, 600), QSize(1600, 1000)}) {
        for (const std::string& text : LongMessages()) {
            SCOPED_TRACE(std::to_string(screen.width()) + " px: " + text.substr(0, 60));
            QString shown = QString::fromStdString(text);
            // "\r" is removed as MsgBox does with "\r\n", so the text matches what a real box
            // gets.
            shown.remove('\r');
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Tessawin"), shown);
            box.setStandardButtons(QMessageBox::Ok);
            box.show();  // Qt sizes it its own way first
            // FitMessageBox runs after Qt has sized the shown box, so it must override Qt's own
            // size.
            tw_qt::detail::FitMessageBox(box, shown, screen);
            ExpectWhole(box, text, screen);
        }
    }
}

// The same through the program's boxes, on the screen the tests run on (the
// suite runs again on a wide one).
TEST_F(QtBackendTest, ShownBoxesWrapWithinTheirScreen) {
    tw_qt::SetMessageBoxHook(nullptr);
    for (const std::string& text : LongMessages()) {
        SCOPED_TRACE(text.substr(0, 60));
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // what a window system sends a shown box: its layout asked for again
            QCoreApplication::sendPostedEvents();
            // The posted events are flushed, a layout request is sent as a window system would
            // send it, and events are flushed again, so the fitted size has to survive a relayout.
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(box, &request);
            QCoreApplication::sendPostedEvents();
            const QRect screen = box->screen()->availableGeometry();
            ExpectWhole(*box, text, screen.size());
            // The whole frame, decorations included, must lie within the screen's available area.
            EXPECT_TRUE(screen.contains(box->frameGeometry()));
            box->button(QMessageBox::Ok)->click();
        });
        ui::MsgBox(text, ui::vbExclamation, "Tessawin");
    }
}

// An input box's prompt wraps within its screen too, and its answer box is
// no wider than the screen.
TEST_F(QtBackendTest, InputBoxPromptsWrapWithinTheirScreen) {
    // Two long messages joined into one prompt.
    const std::string prompt = LongMessages()[0] + " " + LongMessages()[1];
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        const QRect screen = dlg->screen()->availableGeometry();
        EXPECT_LE(dlg->width(), screen.width());
        EXPECT_EQ(WithoutBlanks(dlg->labelText()), WithoutBlanks(QString::fromStdString(prompt)));
        const QFontMetrics fm(dlg->font());
        // Wrapping puts "\n" into the label text, so each line between breaks must be no wider
        // than the dialog.
        for (const QString& line : dlg->labelText().split('\n'))
            EXPECT_LE(fm.horizontalAdvance(line), dlg->width()) << line.toStdString();
        dlg->reject();
    });
    ui::InputBox(prompt, "Tessawin", LongMessages()[4]);
}

TEST_F(QtBackendTest, ScriptedBoxesAreAnsweredWithoutShowingThem) {
    // A box scripted with an answer returns that answer without showing a widget, and is recorded
    // in shown_ with the default title and the given flags.
    ExpectMsgBox(ui::vbNo, "Replace");
    EXPECT_EQ(ui::MsgBox("Replace?", ui::vbYesNo + ui::vbQuestion), ui::vbNo);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].title, "Tessawin");
    EXPECT_EQ(shown_[0].buttons, ui::vbYesNo + ui::vbQuestion);
}

TEST_F(QtBackendTest, FileDialogTakesTitleFolderFilterAndMode) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString existing = dir.filePath("extract.CSV");
    // An empty file that exists, so ExistingFile mode can accept it.
    QFile(existing).open(QIODevice::WriteOnly);
    struct Seen {
        QString title, folder;
        QStringList filters;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        QFileDialog::AcceptMode accept = QFileDialog::AcceptSave;
    } seen;
    auto answer = [&](bool accept) {
        // accept is captured by value because the lambda's parameter is gone by the time the timer
        // fires; seen and existing live on in the test's scope.
        QTimer::singleShot(0, [&, accept] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            seen = {dlg->windowTitle(), dlg->directory().absolutePath(), dlg->nameFilters(), dlg->fileMode(),
                    dlg->acceptMode()};
            if (accept) {
                dlg->selectFile(existing);
                // QFileDialog declares accept protected, so it is called through the meta-object.
                QMetaObject::invokeMethod(dlg, "accept");
            } else {
                dlg->reject();
            }
        });
    };
    ui::FileDialogRequest open;
    open.title = "Specify the Collision Data Extract csv file";
    open.filter = "CSV files|*.csv";
    open.initial_folder = dir.path().toStdString();
    // The FileMustExist flag turns the dialog into ExistingFile mode.
    open.flags = 2060 + ui::cdlOFNFileMustExist;
    answer(true);
    ui::FileDialogResult r = ui::ShowFileDialog(open);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.file_name, existing.toStdString());
    EXPECT_EQ(seen.title, "Specify the Collision Data Extract csv file");
    EXPECT_EQ(seen.folder, QDir(dir.path()).absolutePath());
    // Each pattern is repeated in upper case, so extract.CSV matches on a case-sensitive file
    // system.
    EXPECT_EQ(seen.filters, QStringList{"CSV files (*.csv *.CSV)"});
    EXPECT_EQ(seen.mode, QFileDialog::ExistingFile);
    EXPECT_EQ(seen.accept, QFileDialog::AcceptOpen);

    ui::FileDialogRequest save = open;
    save.save = true;
    // A save request gives AnyFile and AcceptSave; a cancel gives an empty name with cancelled
    // set.
    save.flags = 2060 + ui::cdlOFNNoReadOnlyReturn;
    answer(false);
    r = ui::ShowFileDialog(save);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.file_name, "");
    EXPECT_EQ(seen.mode, QFileDialog::AnyFile);
    EXPECT_EQ(seen.accept, QFileDialog::AcceptSave);
}

TEST_F(QtBackendTest, InputBoxGivesTheTextOrEmptyOnCancel) {
    QString label, title, initial;
    auto answer = [&](bool accept) {
        QTimer::singleShot(0, [&, accept] {
            auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            label = dlg->labelText();
            title = dlg->windowTitle();
            initial = dlg->textValue();
            // The text is changed before either answer, so a cancel returns an empty string even
            // though the edit held text.
            dlg->setTextValue("201804");
            if (accept)
                dlg->accept();
            else
                dlg->reject();
        });
    };
    answer(true);
    // An empty title falls back to the program's default title.
    EXPECT_EQ(ui::InputBox("Target version?", "", "latest"), "201804");
    EXPECT_EQ(label, "Target version?");
    EXPECT_EQ(title, "Tessawin");
    EXPECT_EQ(initial, "latest");
    answer(false);
    EXPECT_EQ(ui::InputBox("Target version?"), "");
}

TEST_F(QtBackendTest, ServicesUseTheDesktop) {
    EXPECT_TRUE(ui::Clipboard_SetText("49.123456,-123.654321"));
    EXPECT_EQ(ui::Clipboard_GetText(), "49.123456,-123.654321");
    EXPECT_TRUE(ui::Clipboard_Clear());
    EXPECT_EQ(ui::Clipboard_GetText(), "");
    EXPECT_GT(ui::Screen_Width(), 0);
    // Screen_Width is in twips, 15 to a pixel, so it is always a multiple of 15.
    EXPECT_EQ(ui::Screen_Width() % 15, 0);
    {
        // The override cursor lasts as long as the Hourglass object and is gone once it leaves
        // scope.
        ui::Hourglass busy;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A log box with both scroll bars, lines added at the end.
class LogForm : public ui::Form {
public:
    LogForm() : ui::Form("frmLog", "Log") {
        Move(0, 0, 6000, 3000);
        Log.SetMultiLine(true);
        // vbBoth gives a horizontal scroll bar, so long lines are not wrapped at the box's width.
        Log.SetScrollBars(ui::vbBoth);
        Log.SetFontName("Courier New");
        Log.Move(120, 120, 4500, 1500);
    }
    ui::TextBox& Log = Add<ui::TextBox>("Log");
};

TEST_F(QtBackendTest, AppendedLinesShowFromTheirStartAtTheEnd) {
    LogForm f;
    f.Show();
    auto* box = Widget<QPlainTextEdit>(f.Log);
    ASSERT_NE(box, nullptr);
    QApplication::processEvents();
    // The 200-letter run makes the line wider than the 300 px box.
    const std::string long_line = "Input CDE file: /a/folder/with/a/long/name/" + std::string(200, 'x') + ".csv";
    f.Log.SetText("first");
    for (int i = 0; i < 40; ++i) {
        f.Log.AppendText("\r\n" + long_line);
        f.Log.AppendText("\r\nshort " + std::to_string(i));
    }
    f.Log.AppendText("\r\n" + long_line);
    QApplication::processEvents();
    EXPECT_EQ(box->toPlainText().toStdString(), tw_qt::probe::WidgetText(f.Log));
    // 81 breaks: two appended lines in each of 40 rounds plus the final long line, all after
    // "first".
    EXPECT_EQ(box->toPlainText().count('\n'), 81);
    EXPECT_GT(box->horizontalScrollBar()->maximum(), 0) << "the long line is wider than the box";
    // The view stays scrolled to the left, so the last line reads from its start.
    EXPECT_EQ(box->horizontalScrollBar()->value(), 0) << "the last line reads from its start";
    const QRect caret = box->cursorRect();
    EXPECT_TRUE(caret.top() >= 0 && caret.bottom() <= box->viewport()->height()) << "the last line shows";
    EXPECT_EQ(box->textCursor().position(), box->toPlainText().size());

    // The line break split over two appends is one break.
    f.Log.SetText("a\r");
    // A "\r" ending one append and a "\n" starting the next make one break, not two.
    f.Log.AppendText("\nb");
    EXPECT_EQ(box->toPlainText(), "a\nb");
    // Text() reports the break as "\r\n".
    EXPECT_EQ(f.Log.Text(), "a\r\nb");
}

// Controls whose captions the layout made too narrow.
class NarrowForm : public ui::Form {
public:
    NarrowForm() : ui::Form("frmNarrow", "Narrow") {
        Move(0, 0, 9000, 4000);
        lblFree.SetCaption("A label with room to its right");
        // 600 twips is 40 px, too narrow for the caption, and nothing stands to the right, so the
        // label can grow.
        lblFree.Move(120, 120, 600, 255);
        lblHemmed.SetCaption("A label hemmed in by a box");
        lblHemmed.Move(120, 600, 600, 255);
        // txtBeside starts at 900 twips (60 px), so lblHemmed can grow only up to it.
        txtBeside.Move(900, 600, 1500, 315);
        cmdLong.SetCaption("A command whose caption needs two lines here");
        // 2400 twips is 160 px, a width that the push button keeps while its caption wraps.
        cmdLong.Move(120, 1200, 2400, 420);
        chkInFrame.SetCaption("A check box that grows to its frame's edge and no further at all");
        // Inside Frame1 (3000 twips, 200 px wide), the check box can grow only as far as the
        // frame's edge.
        chkInFrame.Move(120, 300, 1000, 300);
        Frame1.Move(120, 2000, 3000, 900);
    }
    ui::Label& lblFree = Add<ui::Label>("lblFree");
    ui::Label& lblHemmed = Add<ui::Label>("lblHemmed");
    ui::TextBox& txtBeside = Add<ui::TextBox>("txtBeside");
    ui::CommandButton& cmdLong = Add<ui::CommandButton>("cmdLong");
    ui::Frame& Frame1 = Add<ui::Frame>("Frame1");
    ui::CheckBox& chkInFrame = Add<ui::CheckBox>("chkInFrame", ui::In(Frame1));
};

TEST_F(QtBackendTest, CaptionsGrowTheirControlWithinTheContainer) {
    NarrowForm f;
    f.Show();
    auto cut = [&] {
        std::vector<std::string> names;
        for (const auto& c : tw_qt::probe::CutCaptions(f)) names.push_back(c.control);
        return names;
    };
    // grown to the right as far as needed
    EXPECT_GT(tw_qt::WidgetOf(f.lblFree)->width(), 40);
    // never over the box beside it nor past the frame: these stay cut
    EXPECT_LT(tw_qt::WidgetOf(f.lblHemmed)->geometry().right(), tw_qt::WidgetOf(f.txtBeside)->x());
    EXPECT_LE(tw_qt::WidgetOf(f.chkInFrame)->geometry().right(), tw_qt::WidgetOf(f.Frame1)->width());
    // Exactly the two hemmed controls stay cut, in the form's control order.
    EXPECT_EQ(cut(), (std::vector<std::string>{"lblHemmed", "chkInFrame"}));
    // a push button keeps its width and wraps
    EXPECT_EQ(tw_qt::WidgetOf(f.cmdLong)->width(), 160);
    // a caption changed later is fitted again, from the control's own width
    f.lblFree.SetCaption("Short");
    // The new caption is fitted from the control's own 40 px width, not from the width it had
    // grown to.
    EXPECT_EQ(tw_qt::WidgetOf(f.lblFree)->width(), 40);
    EXPECT_THAT(cut(), ::testing::Not(::testing::Contains("lblFree")));
}

TEST(QtFilter, CommonDialogFiltersBecomeQtFilters) {
    struct Case {
        const char* filter;
        const char* qt;
    } cases[] = {
        {"", ""},
        {"CSV files|*.csv", "CSV files (*.csv *.CSV)"},
        {"All Files (*.*)|*.*", "All Files (*)"},
        {"Excel files|*.xls*", "Excel files (*.xls* *.XLS*)"},
        {"Text|*.txt;*.log|RTF files|*.rtf", "Text (*.txt *.TXT *.log *.LOG);;RTF files (*.rtf *.RTF)"},
    };
    // Each "description|patterns" pair becomes "description (patterns)", with ";"-separated
    // patterns split, each repeated in upper case, "*.*" turned into "*", pairs joined by ";;",
    // and an empty filter left empty.
    for (const Case& c : cases) EXPECT_EQ(tw_qt::QtFilter(c.filter), c.qt) << c.filter;
}

}  // namespace
