#pragma once
// Formatted texts in Qt's rich text documents: the editor of text steps and the text area windows
// hold a QTextDocument, the engine the markup. Conversion goes through FormattedText both ways;
// what Qt has no field for (twips, pitch, character set, protected text, the exact raise) rides
// along as properties of the character formats, so that the round trip keeps it.
#include <QTextCharFormat>
#include <QTextDocument>
#include <string>
#include <string_view>

#include "text/formatted_text.h"

namespace kinemo {

// displayScale multiplies heights and offsets for showing (the Word export's scale); reading
// back divides by it.
void setMarkup(QTextDocument& document, std::string_view markup, double displayScale = 1.0);
std::string getMarkup(const QTextDocument& document, double displayScale = 1.0);

void toDocument(QTextDocument& document, const FormattedText& text, double displayScale = 1.0);
FormattedText fromDocument(const QTextDocument& document, double displayScale = 1.0);

QTextCharFormat toQtFormat(const CharFormat& format, double displayScale = 1.0);
CharFormat fromQtFormat(const QTextCharFormat& format, double displayScale = 1.0);

}  // namespace kinemo
