#include "ui/dialogs/CEffectEditCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "app/Messages.h"

namespace {

struct Typing {
    const char* before;
    int caret;
    const char* typed;
    const char* after;
    int caretAfter;
    bool balloon;
};

// Types each character as a key press carrying it as text (QTest knows only ASCII keys).
void Type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

class EffectEditCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_.resize(200, 40);
        edit_ = new CEffectEditCtrl(&host_);
        other_ = new QLineEdit(&host_);
        other_->move(0, 20);
        host_.show();
        edit_->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
    }
    // An owner that answers `answer` and counts the commits.
    void Own(LResult answer) {
        owner_ = std::make_unique<FunctionMessageTarget>([this, answer](Message& m) -> LResult {
            if (m.id != WM_EDIT_COMMIT) return 0;
            EXPECT_EQ(reinterpret_cast<CEffectEditCtrl*>(m.wParam), edit_);
            EXPECT_EQ(reinterpret_cast<CEffectEditCtrl*>(m.wParam)->ItemIndex(), 7);
            ++commits_;
            return answer;
        });
        edit_->SetOwner(owner_->handle(), 7);
    }

    QWidget host_;
    CEffectEditCtrl* edit_ = nullptr;
    QLineEdit* other_ = nullptr;
    std::unique_ptr<FunctionMessageTarget> owner_;
    int commits_ = 0;
};

// A name holds any text a file name can: only "/" (and NUL) and a leading space are refused,
// each keeping the text as it was and saying why.
TEST_F(EffectEditCtrlTest, TypedCharactersAreKeptOrRefusedWhereTyped) {
    const Typing cases[] = {
        {"ab", 1, "\u00e9", "a\u00e9b", 2, false},  // accented letter
        {"", 0, "Mes Effets \u00c9t\u00e9", "Mes Effets \u00c9t\u00e9", 14, false},
        {"ab", 1, "-+&.\u65e5", "a-+&.\u65e5b", 6, false},
        {"ab", 1, "/", "ab", 1, true},
        {"", 0, " ", "", 0, true},            // leading space
        {"ab", 1, " ", "a b", 2, false},      // inner space stays
        {"ab", 2, " ", "ab ", 3, false},      // trailing space stays
        {"a", 1, "_Z9", "a_Z9", 4, false},
    };
    for (const Typing& c : cases) {
        SCOPED_TRACE(c.typed);
        edit_->setText(QString::fromUtf8(c.before));
        edit_->setCursorPosition(c.caret);
        const int balloons = edit_->BalloonsShown();
        Type(edit_, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit_->text(), QString::fromUtf8(c.after));
        EXPECT_EQ(edit_->cursorPosition(), c.caretAfter);
        EXPECT_EQ(edit_->BalloonsShown() - balloons, c.balloon ? 1 : 0);
    }
    EXPECT_EQ(edit_->LastRefusal(), "A name cannot start with a space.");
}

// A pasted text is taken or refused whole, never cut down to another name.
TEST_F(EffectEditCtrlTest, APastedTextIsTakenWholeOrRefusedWhole) {
    QApplication::clipboard()->setText("a+b \u00e9t\u00e9");
    QTest::keyClick(edit_, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit_->text(), "a+b \u00e9t\u00e9");
    EXPECT_EQ(edit_->BalloonsShown(), 0);
    QApplication::clipboard()->setText("x/y");
    QTest::keyClick(edit_, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit_->text(), "a+b \u00e9t\u00e9");
    EXPECT_EQ(edit_->BalloonsShown(), 1);
    EXPECT_EQ(edit_->LastRefusal(), "A name cannot hold \"/\".");
}

TEST(EffectNameRefusal, WholeNamesAFileNameCannotBe) {
    const std::pair<QString, bool> cases[] = {
        {"Mes Effets \u00c9t\u00e9", false}, {"...", false}, {".hidden", false}, {"", false},
        {".", true},   {"..", true},   {"a/b", true}, {QString("a") + QChar(0) + "b", true}, {" a", true},
    };
    for (const auto& [name, refused] : cases)
        EXPECT_EQ(CEffectEditCtrl::NameRefusal(name).isEmpty(), !refused) << name.toStdString();
}

TEST_F(EffectEditCtrlTest, EnterAsksTheOwnerWhoseZeroKeepsTheEditorOpen) {
    Own(0);
    QTest::keyClick(edit_, Qt::Key_Return);
    EXPECT_EQ(commits_, 1);
    EXPECT_FALSE(edit_->IsClosed());
    EXPECT_TRUE(edit_->isVisible());
    QTest::keyClick(edit_, Qt::Key_Escape);
    EXPECT_EQ(commits_, 1);
    EXPECT_TRUE(edit_->IsClosed());
    EXPECT_FALSE(edit_->isVisible());
}

TEST_F(EffectEditCtrlTest, AnAcceptedCommitOrFocusLossClosesTheInPlaceEditor) {
    Own(1);
    QTest::keyClick(edit_, Qt::Key_Enter);
    EXPECT_EQ(commits_, 1);
    EXPECT_TRUE(edit_->IsClosed());

    auto second = new CEffectEditCtrl(&host_);
    second->SetOwner(owner_->handle(), 7);
    second->show();
    second->setFocus();
    other_->setFocus();
    EXPECT_TRUE(second->IsClosed());
    EXPECT_EQ(commits_, 1);
}

TEST_F(EffectEditCtrlTest, WithoutAnOwnerTheKeysAndFocusStayWithTheDialog) {
    QTest::keyClicks(edit_, "name");
    QTest::keyClick(edit_, Qt::Key_Return);
    QTest::keyClick(edit_, Qt::Key_Escape);
    other_->setFocus();
    EXPECT_FALSE(edit_->IsClosed());
    EXPECT_TRUE(edit_->isVisible());
    EXPECT_EQ(edit_->text(), "name");
}

TEST_F(EffectEditCtrlTest, AnOwnerThatIsGoneLetsEnterCloseTheEditor) {
    Own(0);
    owner_.reset();
    QTest::keyClick(edit_, Qt::Key_Return);
    EXPECT_EQ(commits_, 0);
    EXPECT_TRUE(edit_->IsClosed());
}

}  // namespace
