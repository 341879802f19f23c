#pragma once

#include <QString>

// The text of an HTML document, one line per block: scripts and styles dropped, tags removed,
// entities decoded. Linear in the length of the document.
QString PlainTextOfHtml(const QString &html);

// The first line a person wrote in a reply: empty lines, quoted lines ("> …") with the line that
// introduces them ("On … wrote:", "在…写道："), and what a mail program adds on its own
// ("发自我的iPhone") are skipped; a full quote of the original ("------------------ 原始邮件
// ------------------", "-----Original Message-----", an Outlook "From:" block) ends the search.
// At most 200 characters; empty when the reply says nothing.
QString FirstMeaningfulLine(const QString &text);
