#!/usr/bin/python3
"""Takes a mail apart as mail programs would, with Python's email package, and prints JSON:
its content type, defects and longest line, and per part its content type, its decoded text or,
for an attachment, the file name as each reader finds it (email.policy.default; the RFC 2047
filename="..." that Outlook and QQ Mail read; the RFC 2231 filename*) and where it was saved.

    /usr/bin/python3 tests/support/mime_parts.py MAIL.eml OUTDIR
"""

import email
import email.header
import email.policy
import email.utils
import json
import os
import sys


def decoded_words(value):
    return str(email.header.make_header(email.header.decode_header(value)))


def main(path, outdir):
    with open(path, "rb") as f:
        raw = f.read()
    mail = email.message_from_bytes(raw, policy=email.policy.default)
    old = email.message_from_bytes(raw, policy=email.policy.compat32)
    result = {
        "content_type": mail.get_content_type(),
        "defects": [type(d).__name__ for d in mail.defects],
        "longest_line": max(len(line) for line in raw.split(b"\r\n")),
        "parts": [],
    }
    for part, old_part in zip(mail.walk(), old.walk()):
        if part.is_multipart():
            continue
        entry = {
            "content_type": part.get_content_type(),
            "disposition": part.get_content_disposition(),
            "defects": [type(d).__name__ for d in part.defects],
        }
        if part.get_content_disposition() == "attachment":
            params = old_part.get_params(header="content-disposition") or []
            plain = [v for k, v in params if k == "filename" and isinstance(v, str)]
            extended = [email.utils.collapse_rfc2231_value(v)
                        for k, v in params if k == "filename" and isinstance(v, tuple)]
            saved = os.path.join(outdir, "attachment%d" % len(result["parts"]))
            data = part.get_content()
            with open(saved, "wb") as f:
                f.write(data)
            entry.update({
                "filename": part.get_filename(),
                "filename_rfc2047": decoded_words(plain[0]) if plain else None,
                "filename_rfc2231": extended[0] if extended else None,
                "name": part.get_param("name"),
                "saved": saved,
                "size": len(data),
            })
        else:
            entry["text"] = part.get_content()
        result["parts"].append(entry)
    print(json.dumps(result, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
