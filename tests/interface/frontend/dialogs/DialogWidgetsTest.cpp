// The real widgets of the dialog module, driven by clicks and typing on the offscreen platform.
// Each dialog is also saved as a picture for people to look at.
#include <cstring>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFocusEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "interface/frontend/DialogModule.h"
#include "interface/frontend/MainPara.h"
#include "interface/frontend/dialogs/NumEdit.h"
#include "interface/frontend/dialogs/VectDetailSubDlg.h"
#include "interface/frontend/dialogs/VectMainDlg.h"
#include "interface/frontend/dialogs/VectParaDlg.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// Execute and EditPara stay null because the main dialog is only drawn in these tests; no button
// of it is pressed.
const FrontEndServices kServices{
    .GetMainParaDefault = GetMainParaDefault,
    .LoadParaFile = LoadParaFile,
    .SaveParaFileV2 = SaveParaFileV2,
    .Execute = nullptr,
    .EditPara = nullptr,
};

template <class Widget>
Widget* Find(QWidget* dialog, const char* name) {
    // findChild matches the type as well as the name, so a widget of another class under this name
    // also counts as missing.
    auto* widget = dialog->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

void LeaveField(QWidget* field) {
    // Sent straight to the field, so it need not hold the focus. sendEvent returns after the field
    // has handled the event, and the caller can read the corrected text at once.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &leave);
}

void Type(CNumEdit* field, const char* text) {
    // Typed keys are added to what the field holds: without clearing, "40" would join the "0.80"
    // already there.
    field->clear();
    QTest::keyClicks(field, QString::fromUtf8(text));
}

void SavePicture(QWidget* dialog, const char* name) {
    dialog->adjustSize();
    QDir().mkpath(QStringLiteral("screenshots"));
    dialog->grab().save(QStringLiteral("screenshots/%1.png").arg(QString::fromLatin1(name)));
}

VECT_MAIN_PARA Defaults() {
    VECT_MAIN_PARA para;
    GetMainParaDefault(&para);
    return para;
}

TEST(DialogWidgetsTest, FieldsClampWhenLeftAndWhenCopied) {
    CVectParaDlg dialog(Defaults(), &kServices, nullptr);
    auto* width = Find<CNumEdit>(&dialog, "edit1103");
    EXPECT_EQ(width->text(), QStringLiteral("0.80"));
    Type(width, "40");
    // Read before the field is left, so the limit of 30 must be applied by the copy itself and not
    // by the focus handling tested next.
    EXPECT_EQ(dialog.Para().dCriticalWidth, 30.0) << "clamped on the way into the block";
    LeaveField(width);
    EXPECT_EQ(width->text(), QStringLiteral("30.00"));
    for (const char* text : {"nan", "abc", " 1.5e0x", "+0.25"}) {
        Type(width, text);
        LeaveField(width);
        // Text that gives no number, "nan" included, ends at 0.1. A number followed by rubbish
        // counts up to the rubbish, so " 1.5e0x" gives 1.5, and a leading plus sign is accepted.
        const double expected = std::strcmp(text, " 1.5e0x") == 0 ? 1.5
                                : std::strcmp(text, "+0.25") == 0 ? 0.25
                                                                  : 0.1;
        EXPECT_EQ(dialog.Para().dCriticalWidth, expected) << text;
    }
}

TEST(DialogWidgetsTest, RadioButtonsEnableWhatTheyGovern) {
    CVectParaDlg dialog(Defaults(), &kServices, nullptr);
    dialog.show();
    auto* width = Find<CNumEdit>(&dialog, "edit1103");
    EXPECT_TRUE(width->isEnabled());
    QTest::mouseClick(Find<QRadioButton>(&dialog, "radio1100"), Qt::LeftButton);
    EXPECT_FALSE(width->isEnabled());
    QTest::mouseClick(Find<QRadioButton>(&dialog, "radio1102"), Qt::LeftButton);
    EXPECT_TRUE(width->isEnabled());

    // One press here disables widgets of two kinds, a radio button and a check box.
    QTest::mouseClick(Find<QRadioButton>(&dialog, "radio1105"), Qt::LeftButton);
    EXPECT_FALSE(Find<QRadioButton>(&dialog, "radio1108")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(&dialog, "check1315")->isEnabled());

    QTest::mouseClick(Find<QRadioButton>(&dialog, "radio1112"), Qt::LeftButton);
    EXPECT_FALSE(Find<QRadioButton>(&dialog, "radio1114")->isEnabled());
    // Fields are governed one by one: radio1112 disables radio1114 but leaves edit1119 open, and
    // edit1120 closes only after radio1113 is pressed.
    EXPECT_TRUE(Find<CNumEdit>(&dialog, "edit1119")->isEnabled());
    QTest::mouseClick(Find<QRadioButton>(&dialog, "radio1113"), Qt::LeftButton);
    EXPECT_FALSE(Find<CNumEdit>(&dialog, "edit1120")->isEnabled());

    QTest::mouseClick(Find<QRadioButton>(&dialog, "radio1122"), Qt::LeftButton);
    EXPECT_FALSE(Find<QRadioButton>(&dialog, "radio1127")->isEnabled());
    // Read once after all the presses, so a press that upset the choice made in an earlier group
    // would show here.
    const VECT_MAIN_PARA para = dialog.Para();
    EXPECT_EQ(para.nTraceMethod, 2);
    EXPECT_EQ(para.nSharpenOff, 1);
    EXPECT_EQ(para.nDistortionMode, 2);
    EXPECT_EQ(para.nCircleOff, 1);
    SavePicture(&dialog, "dialog133");
}

TEST(DialogWidgetsTest, SaveThenLoadGivesTheSameValuesAndABadFileChangesNothing) {
    TempFolder folder;
    const QString path = QString::fromStdString(folder.File("a.VPR"));
    CVectParaDlg dialog(Defaults(), &kServices, nullptr);
    QTest::mouseClick(Find<QRadioButton>(&dialog, "radio1316"), Qt::LeftButton);
    QTest::mouseClick(Find<QRadioButton>(&dialog, "radio1125"), Qt::LeftButton);
    QTest::mouseClick(Find<QRadioButton>(&dialog, "radio1112"), Qt::LeftButton);
    Type(Find<CNumEdit>(&dialog, "edit1119"), "2.5");
    ASSERT_TRUE(dialog.SaveTo(path));
    const VECT_MAIN_PARA saved = dialog.Para();

    // This button moves the dialog away from the saved state, with nShape back at 1 and edit1119
    // disabled. Without it the load could pass by changing nothing.
    QTest::mouseClick(Find<QPushButton>(&dialog, "button1304"), Qt::LeftButton);
    EXPECT_EQ(dialog.Para().nShape, 1);
    EXPECT_FALSE(Find<CNumEdit>(&dialog, "edit1119")->isEnabled());
    ASSERT_TRUE(dialog.LoadFrom(path));
    const VECT_MAIN_PARA loaded = dialog.Para();
    EXPECT_EQ(loaded.nShape, 0);
    EXPECT_EQ(loaded.nCircleLevel, 2);
    EXPECT_EQ(loaded.dLineDeviation, 2.5);
    // The named checks above tell which value went wrong; this one covers the whole block,
    // including words that no widget shows.
    EXPECT_EQ(std::memcmp(&loaded, &saved, sizeof saved), 0);

    const std::string shortFile = folder.File("short.VPR");
    WriteFileBytes(shortFile, std::vector<BYTE>{21, 0, 7, 0});
    // A disabled field ignores typed keys, so the check on 3.25 below would mean nothing if this
    // field were closed.
    EXPECT_TRUE(Find<CNumEdit>(&dialog, "edit1120")->isEnabled());
    Type(Find<CNumEdit>(&dialog, "edit1120"), "3.25");
    EXPECT_FALSE(dialog.LoadFrom(QString::fromStdString(shortFile)));
    // 3.25 was typed after the save and is in no file, so it survives only if the failed load
    // leaves the fields alone.
    EXPECT_EQ(dialog.Para().dMeander, 3.25);
    EXPECT_EQ(dialog.Para().nKeep0, 2) << "a short file does not reach the dialog's block";
}

TEST(DialogWidgetsTest, DetailDialogTruncatesIntegersAndCancelKeepsTheCopy) {
    CVectDetailSubDlg details(Defaults(), nullptr);
    // 12.9 must become 12, where rounding would give 13; 500 in the next field is cut to the limit
    // of 100.
    Type(Find<CNumEdit>(&details, "edit1202"), "12.9");
    Type(Find<CNumEdit>(&details, "edit1211"), "500");
    QTest::mouseClick(Find<QRadioButton>(&details, "radio1201"), Qt::LeftButton);
    SavePicture(&details, "dialog134");
    const VECT_MAIN_PARA para = details.Para();
    EXPECT_EQ(para.nIsolatedDots, 12);
    EXPECT_EQ(para.nMaxLineLength, 100);
    EXPECT_EQ(para.nSegmentTraceOff, 1);

    CVectParaDlg dialog(Defaults(), &kServices, nullptr);
    // The click on button1002 does not return while the modal dialog is open. The timer is
    // therefore set first and fires inside that dialog's event loop, where it types 99 and
    // cancels.
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        Type(Find<CNumEdit>(modal, "edit1203"), "99");
        QTest::mouseClick(Find<QPushButton>(modal, "button2"), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>(&dialog, "button1002"), Qt::LeftButton);
    // 4 is the value from the defaults; the cancelled 99 must not get here.
    EXPECT_EQ(dialog.Para().nHoleFilling, 4);
}

TEST(DialogWidgetsTest, ProgressShowsItsTextsAndCancelSetsTheFlag) {
    // Starts at a value that is neither 0 nor 1, so the next check proves that the constructor
    // clears the flag.
    int32_t cancel = 5;
    CVectProgressDlg progress(QString::fromUtf8("ラスタ・ベクタ変換プログラム"), &cancel);
    EXPECT_EQ(cancel, 0);
    progress.SetProgress("Core Ver. 1", "pass 3- 4", 42);
    SavePicture(&progress, "dialog131");
    QTest::mouseClick(Find<QPushButton>(&progress, "button2"), Qt::LeftButton);
    EXPECT_EQ(cancel, 1);
    EXPECT_TRUE(progress.isVisible()) << "the routine removes it, not Cancel";

    CVectMainDlg main(nullptr, &kServices);
    SavePicture(&main, "dialog100");
}

}  // namespace
}  // namespace qmtrace

// The tests need their own main because widgets can be built only while a QApplication exists. The
// platform is chosen when that object is constructed, so the variable has to be set before it.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
