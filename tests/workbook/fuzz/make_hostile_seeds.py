#!/usr/bin/python3
"""Writes small forms of the hostile workbooks the readers refuse into hostile-seeds/, as seeds
with which the fuzz targets of .xlsx, .ods and the exported text start beside each limit. The tests build the same
shapes at full size (a gigabyte in one cell, a 128 MB tag); a seed needs only to pass the
bound, so each here passes it by a little and stays a few kilobytes.

Run with /usr/bin/python3:
    /usr/bin/python3 tests/workbook/fuzz/make_hostile_seeds.py

- long_number.xlsx: a number of 40,000 zeros, past the 32,767 characters of a cell.
- long_shared_string.xlsx: a shared string of 40,000 characters.
- rich_text_runs.xlsx: a shared string of three runs that add up past a cell.
- escaped_string.xlsx: an inline string of 32,768 _x0041_ escapes, one past a cell.
- giant_tag.xlsx: a row tag with an attribute of 2 MB, past what a tag may hold.
- many_formats.xlsx: 1,000,001 cell formats.
- many_sheets.xlsx: 4,096 sheet entries beside the one sheet.
- counted_spaces.ods: spaces written as <text:s text:c="1000"/>, 40 of them in one cell.
- long_paragraphs.ods: two paragraphs that add up to one character past a cell.
- many_cells.ods: one value repeated over every position of a sheet.
- long_cell.csv, long_cell.html, long_cell.xml: a cell one character past 32,767.
- unclosed_quote.csv: a quoted field never closed, past a cell by the end of the file.
- wide_row.csv, wide_row.html: a row of 17,000 columns, past the sheet's 16,384, its HTML cells
  never closed.
- nul_filled.csv: 4 KB of NUL bytes.
- deep_nesting.html: elements nested 300 deep in a cell, past the 256 a page may have.
- unclosed_tags.html: a thousand rows whose cells, rows and table are never closed.
- many_tables.html, many_sheets.xml: 4,097 tables or worksheets, one past the sheets allowed.
- entity_bomb.xml: an XML 2003 workbook with the nested entities of a "billion laughs" DTD.
- far_indices.xml: row and cell indices and merges far beyond the sheet.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'fixtures'))

from make_hostile_fixtures import (CONTENT_TYPES, MAIN_NS, PACKAGE_RELS,  # noqa: E402
                                   PLAIN_WORKBOOK, REL_NS, STYLES, sheet_xml, text_cell,
                                   write_zip)
from make_hostile_fixtures import WORKBOOK_RELS as FIXTURE_WORKBOOK_RELS  # noqa: E402

CELL_CHARS = 32767

# The fixtures' workbook relationships and one to the shared strings.
WORKBOOK_RELS = FIXTURE_WORKBOOK_RELS.replace(
    '</Relationships>',
    '<Relationship Id="rId3" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
    'Target="sharedStrings.xml"/></Relationships>')

SHARED_CELL = sheet_xml([(1, ['<c r="A1" t="s"><v>0</v></c>'])])


def write_xlsx(path, sheet, workbook=PLAIN_WORKBOOK, styles=STYLES, shared='<sst/>'):
    write_zip(path, [
        ('[Content_Types].xml', CONTENT_TYPES.format(workbook='workbook.xml')),
        ('_rels/.rels', PACKAGE_RELS.format(workbook='workbook.xml')),
        ('xl/workbook.xml', workbook),
        ('xl/_rels/workbook.xml.rels', WORKBOOK_RELS),
        ('xl/styles.xml', styles),
        ('xl/sharedStrings.xml', shared),
        ('xl/worksheets/sheet1.xml', sheet),
    ])


def sst(*items):
    return f'<sst xmlns="{MAIN_NS}">' + ''.join(items) + '</sst>'


def write_ods(path, table):
    content = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
        f'<office:body><office:spreadsheet>{table}</office:spreadsheet></office:body>'
        '</office:document-content>')
    write_zip(path, [('mimetype', 'application/vnd.oasis.opendocument.spreadsheet'),
                     ('content.xml', content)])


def ods_cell(paragraphs):
    return ('<table:table table:name="S"><table:table-row>'
            f'<table:table-cell office:value-type="string">{paragraphs}</table:table-cell>'
            '</table:table-row></table:table>')


def main():
    out = os.path.join(HERE, 'hostile-seeds')
    os.makedirs(out, exist_ok=True)

    def path(name):
        return os.path.join(out, name)

    write_xlsx(path('long_number.xlsx'),
               sheet_xml([(1, ['<c r="A1"><v>' + '0' * 40000 + '</v></c>'])]))
    write_xlsx(path('long_shared_string.xlsx'), SHARED_CELL,
               shared=sst('<si><t>' + 'x' * 40000 + '</t></si>'))
    run = '<r><t>' + 'y' * 12000 + '</t></r>'
    write_xlsx(path('rich_text_runs.xlsx'), SHARED_CELL, shared=sst('<si>' + run * 3 + '</si>'))
    write_xlsx(path('escaped_string.xlsx'),
               sheet_xml([(1, [text_cell('A1', '_x0041_' * (CELL_CHARS + 1))])]))
    write_xlsx(path('giant_tag.xlsx'),
               f'<worksheet xmlns="{MAIN_NS}"><sheetData><row r="1" x="' + 'a' * (2 << 20) +
               '"/></sheetData></worksheet>')
    write_xlsx(path('many_formats.xlsx'), sheet_xml([(1, [text_cell('A1', '姓名')])]),
               styles=f'<styleSheet xmlns="{MAIN_NS}"><cellXfs>' + '<xf/>' * 1000001 +
               '</cellXfs></styleSheet>')
    write_xlsx(path('many_sheets.xlsx'), sheet_xml([(1, [text_cell('A1', '姓名')])]),
               workbook=f'<workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}"><sheets>'
               '<sheet name="S" sheetId="1" r:id="rId1"/>' +
               '<sheet name="x" r:id="none"/>' * 4096 + '</sheets></workbook>')

    write_ods(path('counted_spaces.ods'), ods_cell('<text:p>' + '<text:s text:c="1000"/>' * 40 +
                                                   '</text:p>'))
    half = 'z' * (CELL_CHARS // 2)
    write_ods(path('long_paragraphs.ods'),
              ods_cell(f'<text:p>{half}y</text:p><text:p>{half}</text:p>'))
    write_ods(path('many_cells.ods'),
              '<table:table table:name="S"><table:table-row '
              'table:number-rows-repeated="1048576"><table:table-cell '
              'table:number-columns-repeated="16384" office:value-type="float" '
              'office:value="1"/></table:table-row></table:table>')

    write_text_seeds(path)


XML2003 = ('<?xml version="1.0"?>{prolog}<Workbook '
           'xmlns="urn:schemas-microsoft-com:office:spreadsheet" '
           'xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">{sheets}</Workbook>')


def xml_sheet(rows):
    return f'<Worksheet ss:Name="S"><Table>{rows}</Table></Worksheet>'


def write_text_seeds(path):
    seeds = {
        'long_cell.csv': 'a,b\n1,' + 'x' * (CELL_CHARS + 1) + '\n',
        'unclosed_quote.csv': 'a,b\n1,"' + 'x' * 40000,
        'wide_row.csv': 'a,b\n' + '1,' * 17000 + '\n',
        'nul_filled.csv': '\0' * 4096,
        'long_cell.html': '<table><tr><td>' + 'x' * (CELL_CHARS + 1) + '</td></tr></table>',
        'wide_row.html': '<table><tr>' + '<td>1' * 17000,
        'deep_nesting.html': '<table><tr><td>' + '<div>' * 300,
        'unclosed_tags.html': '<table>' + '<tr><td>x<td>y' * 1000,
        'many_tables.html': '<table><tr><td>1</table>' * 4097,
        'long_cell.xml': XML2003.format(prolog='', sheets=xml_sheet(
            '<Row><Cell><Data ss:Type="String">' + 'x' * (CELL_CHARS + 1) +
            '</Data></Cell></Row>')),
        'many_sheets.xml': XML2003.format(prolog='', sheets='<Worksheet ss:Name="S"/>' * 4097),
        'entity_bomb.xml': XML2003.format(
            prolog='<!DOCTYPE Workbook [<!ENTITY a "lol"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">'
                   '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;">]>',
            sheets=xml_sheet('<Row><Cell><Data ss:Type="String">&d;</Data></Cell></Row>')),
        'far_indices.xml': XML2003.format(prolog='', sheets=xml_sheet(
            '<Row ss:Span="2147483647"><Cell ss:MergeAcross="2147483647" '
            'ss:MergeDown="2147483647"><Data ss:Type="String">x</Data></Cell>'
            '<Cell ss:Index="2147483647"><Data ss:Type="Number">1</Data></Cell></Row>'
            '<Row ss:Index="1048577"><Cell><Data ss:Type="DateTime">9999-12-31T23:59:59.999'
            '</Data></Cell></Row>')),
    }
    for name, text in seeds.items():
        with open(path(name), 'wb') as f:
            f.write(text.encode('utf-8'))


if __name__ == '__main__':
    main()
