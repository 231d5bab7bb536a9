#include "ui/rich_text_bridge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <random>

#include "random_formatted_text.h"
#include "text/markup.h"
#include "ui/rich_text_dialog.h"

namespace kinemo {
namespace {

TEST(RichTextBridge, RandomDocumentsKeepTheirMarkupThroughAQtDocument) {
    std::mt19937 random(4711);
    for (int round = 0; round < 400; ++round) {
        const FormattedText document = testing::randomDocument(random);
        const std::string markup = getMarkup(document);
        QTextDocument qt;
        setMarkup(qt, markup);
        ASSERT_EQ(getMarkup(qt), markup) << "round " << round;
        // The display scale of the Word export changes what is shown, not the markup.
        setMarkup(qt, markup, 1.5);
        ASSERT_EQ(getMarkup(qt, 1.5), markup) << "round " << round;
    }
}

TEST(RichTextBridge, TheExamplesOfTheMarkupConvertBothWays) {
    for (const char* markup :
         {"Plain text", "<kmxFONT dweffects = \"BoldItalic\">x</kmxFONT>", "a<kmxFONT offset = \"-40\">low</kmxFONT>",
          "<kmxFONT szFaceName = \"Ari\">short</kmxFONT>", "<kmxFONT mode = \"secure\">key\r\n</kmxFONT>next"}) {
        QTextDocument qt;
        setMarkup(qt, markup);
        EXPECT_EQ(getMarkup(qt), markup);
    }
}

TEST(RichTextBridge, WhatTheEditorChangesComesBackAsMarkup) {
    QTextDocument qt;
    setMarkup(qt, "one two");
    QTextCursor cursor(&qt);
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    cursor.mergeCharFormat(bold);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    cursor.insertText(
        "\xc3\xbc"
        "ber",
        QTextCharFormat());
    // A paragraph end takes the format of the letter before it.
    EXPECT_EQ(getMarkup(qt),
              "one <kmxFONT dweffects = \"Bold\" offset = \"66\">two\r\n</kmxFONT>"
              "<kmxPARAGRAPH alignment = \"Center\">\xfc"
              "ber</kmxPARAGRAPH>");
}

// The font dialog shows the raise it was opened with and gives back what the user chose, in twips.
TEST(CharFormatDialog, ShowsAndReturnsTheRaiseInPoints) {
    QString shownChoice, shownPoints;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* choice = dialog->findChild<QComboBox*>("offsetChoice");
        auto* points = dialog->findChild<QLineEdit*>("offsetPoints");
        ASSERT_TRUE(choice && points);
        shownChoice = choice->currentText();
        shownPoints = points->text();
        choice->setCurrentIndex(2);
        points->setText("3.5 pt");
        dialog->accept();
    });
    QFont font("Arial", 10);
    int offset = 40;
    ASSERT_TRUE(chooseCharFormat(nullptr, font, offset));
    EXPECT_EQ(shownChoice, "Higher");
    EXPECT_EQ(shownPoints, "2");
    EXPECT_EQ(offset, -70);
}

}  // namespace
}  // namespace kinemo

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
