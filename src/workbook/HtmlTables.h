#pragma once

#include <QString>
#include <string>
#include <vector>

#include "ReadLimits.h"
#include "Worksheet.h"

// Builds worksheets from the element events of an HTML page, one per <table> in the order the
// tables begin. A table inside a cell is a worksheet of its own (layout pages wrap the data
// table in another), and the outer cell keeps only its own text. rowspan and colspan become
// merged blocks; a cell's text is what a browser shows: white space collapsed and dropped at
// the edges, <br> and the edges of paragraphs as line breaks, no-break spaces as spaces (a cell
// of nothing else is empty).
// Every cell is text as written. Element names come lower case, as libxml2 gives them.
class HtmlTables {
 public:
  explicit HtmlTables(std::vector<Worksheet> &sheets) : sheets_(sheets) {}

  void startElement(const char *name, const char **attributes);
  void endElement(const char *name);
  void text(const char *data, size_t size);

  // Closes the tables a cut-off page left open and names the sheets: a table's caption, else
  // the file's base name when the page holds one table, else Sheet1, Sheet2 ... by order.
  void finish(const QString &baseName);
  bool failed() const { return !failure_.isEmpty(); }
  const QString &failure() const { return failure_; }

 private:
  // A cell's or caption's text as a browser lays it out, collapsed as it arrives.
  class ShownText {
   public:
    bool add(const char *data, size_t size);  // false past the length a cell may hold
    void lineBreak();
    void blockEdge();  // a paragraph begins or ends here
    QString take();
    bool empty() const { return text_.empty(); }

   private:
    std::string text_;
    bool space_ = false, breakBefore_ = false;
  };
  struct Merge {
    int top, left, bottom, right;
  };
  struct Table {
    size_t sheet;
    int depth;  // of the <table> element
    int row = 0;
    bool rowOpen = false;
    int nextColumn = 1;
    std::vector<int> coveredUntil;  // per column: the last row a cell above spans down to
    bool inCell = false, inCaption = false;
    int cellRow = 0, cellColumn = 0;
    ShownText cell, caption;
    QString captionText;
    std::vector<Merge> merges;
  };

  void fail(const QString &reason);
  void startTable();
  void endTable();
  void startCell(const char **attributes);
  void endCell();
  ShownText *openText();

  std::vector<Worksheet> &sheets_;
  std::vector<Table> open_;
  std::vector<QString> captions_;  // per sheet
  int depth_ = 0;
  ReadBudget budget_;
  QString failure_;
};
