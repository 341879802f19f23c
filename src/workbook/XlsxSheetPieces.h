#pragma once

#include <QString>
#include <cstddef>

class XlsxSheetHandler;
class XmlParser;
class ZipArchive;
struct XlsxBook;

// Reads a large worksheet part with two expat parsers at once, the calling thread's and one
// worker's, for the parse of the sheet XML is what a read of a large workbook waits for.
//
// The part streams from the inflater as before and is fed to `parser` (the part's own handler)
// up to the first <row r="N"> of <sheetData>. From there on the rows are cut into pieces of
// about pieceBytes, each ending where a <row ... r="N"> tag begins. The worker is given pieces
// until it has two waiting, and the calling thread parses the next one itself meanwhile; each
// piece has a piece parser of its own, fed
// "<?xml ...?><worksheet><sheetData>" + piece + "</sheetData></worksheet>", and the part's handler
// absorbs their sheets in document order. When no such row comes within a bound of the piece's
// size the part's parser takes the rest of the part from the current piece on, as it takes the
// last piece, </sheetData> and <mergeCells>. Memory: some pieces, whatever the part's size.
//
// A piece that did not parse, did not start with a numbered row, touched sheetData or ended
// inside a cell; a head with a comment, CDATA or processing instruction; any failure once
// pieces were cut: the reading is dropped and the caller reads the part again in one parse,
// which gives the reason a failure has. So the result is that of the one parse, cell for cell.
enum class SheetPiecesOutcome {
  ReadInPieces,
  ReadWhole,    // no place to cut was found: read in the one parse
  FailedWhole,  // failed before any piece was cut: reason is what the one parse gives
  Redo,         // drop what the handler put in and read the part in one parse
};
SheetPiecesOutcome ReadXlsxSheetInPieces(const ZipArchive &zip, qint64 index, const XlsxBook &book,
                                         XlsxSheetHandler &handler, XmlParser &parser,
                                         size_t pieceBytes, QString &reason);
