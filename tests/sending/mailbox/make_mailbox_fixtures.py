#!/usr/bin/python3
"""Writes the mailbox fixtures: what comes back to a payroll sender's inbox.

Bounces in the shapes of the large providers (QQ Mail, NetEase 163/126, Tencent Exmail, Gmail,
Microsoft 365, Exim), replies, an automatic reply, read receipts and unrelated mail, each as the
raw bytes an IMAP FETCH returns (CRLF line ends). The provider shapes are written from what such
notices look like (subject, sender, how they quote the original); none is a copy of a real one.
sent.json lists the payslip mails they are about, as the sender's records hold them.
postfix_dsn_unknown_user.eml beside them was captured from the real Postfix of the tests
(tst_inbox_reader with KORVANE_CAPTURE_DSN=path) and is not written here.

Run with /usr/bin/python3 from this folder; it rewrites the files.
"""

import base64
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SENDER = "hr@example-corp.cn"
TITLE = "2024年5月工资条"

# The payslip mails of the batch: key, Message-ID, recipient, name (in front of the subject).
MAILS = [
    (1, "<korvane.lvx3k9q0.2f1k8d0m3a.1@example-corp.cn>", "wangwu@qq.com", "王五"),
    (2, "<korvane.lvx3k9q8.0m4c7e2x1b.2@example-corp.cn>", "zhaoliu@163.com", "赵六"),
    (3, "<korvane.lvx3ka01.3q9v5n8w2c.3@example-corp.cn>", "qianqi@126.com", "钱七"),
    (4, "<korvane.lvx3ka09.1j7h2k4p9d.4@example-corp.cn>", "sunba@partner-corp.com", "孙八"),
    (5, "<korvane.lvx3ka12.2x8n4b6t0e.5@example-corp.cn>", "zhoujiu@gmail.com", "周九"),
    (6, "<korvane.lvx3ka20.0c3m9r1y5f.6@example-corp.cn>", "wushi@partner.example", "吴十"),
    (7, "<korvane.lvx3ka28.3h6d2s8u7g.7@example-corp.cn>", "wuj@contoso.com", "吴军"),
    (8, "<korvane.lvx3ka31.1t5w9f3i4h.8@example-corp.cn>", "zheng@partner.org", "郑一"),
    (9, "<korvane.lvx3ka39.2a0e6g7o1i.9@example-corp.cn>", "lisi@example-corp.cn", "李四"),
    (10, "<korvane.lvx3ka42.0p2z1q5k8j.10@example-corp.cn>", "zhangsan@163.com", "张三"),
    (11, "<korvane.lvx3ka50.3b8x0v4l6k.11@example-corp.cn>", "chenming@example-corp.cn", "陈明"),
]
SENT_AT = "2024-05-10T09:%02d:00+08:00"


def mail(key):
    k, message_id, recipient, name = MAILS[key - 1]
    return {"key": k, "message_id": message_id, "recipient": recipient,
            "subject": name + "," + TITLE, "sent_at": SENT_AT % k}


def word(text, charset="UTF-8"):
    """An RFC 2047 encoded word."""
    encoded = base64.b64encode(text.encode("gb18030" if charset.lower() == "gb18030"
                                           else charset)).decode()
    return "=?%s?B?%s?=" % (charset, encoded)


def b64(text, charset="utf-8"):
    data = base64.b64encode(text.encode(charset)).decode()
    return "\r\n".join(data[i:i + 76] for i in range(0, len(data), 76))


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def original_headers(key, date="Fri, 10 May 2024 09:%02d:00 +0800"):
    m = mail(key)
    return ("From: %s\nTo: %s\nSubject: %s\nDate: %s\nMessage-ID: %s\nMIME-Version: 1.0\n"
            "Content-Type: text/html; charset=UTF-8\nContent-Transfer-Encoding: base64\n"
            % (SENDER, m["recipient"], word(m["subject"]), date % key, m["message_id"]))


def original_message(key):
    return original_headers(key) + "\n" + b64("<html><body><table><tr><td>实发工资</td>"
                                               "<td>8000.00</td></tr></table></body></html>") + "\n"


def qq_bounce():
    m = mail(1)
    text = ("很抱歉您的邮件没有发送成功。\n\n"
            "收件人：%s\n"
            "退信原因：收件人邮箱地址不存在，请核对后重新发送。\n"
            "服务器返回：550 Mailbox not found or access denied\n\n"
            "您可以在QQ邮箱帮助中心查看更多退信说明。\n\n"
            "------------------ 原始邮件 ------------------\n"
            "发件人：%s\n发送时间：2024年5月10日(星期五) 上午9:01\n收件人：%s\n"
            "主题：%s\nMessage-ID: %s\n" % (m["recipient"], SENDER, m["recipient"],
                                           m["subject"], m["message_id"]))
    html = ("<div style=\"font-size:14px\"><b>很抱歉您的邮件没有发送成功。</b></div>"
            "<table><tr><td>收件人：</td><td>%s</td></tr>"
            "<tr><td>退信原因：</td><td>收件人邮箱地址不存在，请核对后重新发送。</td></tr>"
            "<tr><td>服务器返回：</td><td>550 Mailbox not found or access denied</td></tr>"
            "</table><div>------------------&nbsp;原始邮件&nbsp;------------------</div>"
            "<div>主题：%s</div>" % (m["recipient"], m["subject"]))
    return crlf(
        "Return-Path: <>\n"
        "Received: from mx3.qq.com (unknown [203.205.219.105])\n"
        "\tby mx.example-corp.cn (Postfix) with ESMTPS id 4VbK2x0QzRz9sT\n"
        "\tfor <%s>; Fri, 10 May 2024 09:01:07 +0800 (CST)\n"
        "From: \"%s\" <PostMaster@qq.com>\n"
        "To: %s\n"
        "Subject: %s\n"
        "Date: Fri, 10 May 2024 09:01:06 +0800\n"
        "Message-ID: <tencent_3C1F0A6B2D@qq.com>\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/alternative; boundary=\"----=_NextPart_663D7A82_0A1B2C3D\"\n"
        "\n"
        "This is a multi-part message in MIME format.\n\n"
        "------=_NextPart_663D7A82_0A1B2C3D\n"
        "Content-Type: text/plain; charset=\"gb18030\"\n"
        "Content-Transfer-Encoding: base64\n\n%s\n\n"
        "------=_NextPart_663D7A82_0A1B2C3D\n"
        "Content-Type: text/html; charset=\"gb18030\"\n"
        "Content-Transfer-Encoding: base64\n\n%s\n\n"
        "------=_NextPart_663D7A82_0A1B2C3D--\n"
        % (SENDER, word("系统退信", "gb18030"), SENDER, word("退信", "gb18030"),
           b64(text, "gb18030"), b64(html, "gb18030")))


def netease_163_bounce():
    # No Message-ID quoted: only the recipient and the subject tie it to the mail.
    m = mail(2)
    html = ("<html><head><meta charset=\"gbk\"></head><body>"
            "<p>您好！</p><p>您发送的邮件被退回，收件人未能收到。</p>"
            "<p>收件人：<a href=\"mailto:%s\">%s</a></p>"
            "<p>退信原因：对方邮箱不存在（550 User not found: %s）</p>"
            "<p>建议：请确认收件人地址是否正确。</p>"
            "<hr><p>------ 原邮件信息 ------</p>"
            "<p>发件人：%s</p><p>收件人：%s</p><p>主&nbsp;&nbsp;题：%s</p>"
            "<p>时&nbsp;&nbsp;间：2024-05-10 09:02:00</p></body></html>"
            % (m["recipient"], m["recipient"], m["recipient"], SENDER, m["recipient"],
               m["subject"]))
    return crlf(
        "Return-Path: <>\n"
        "Received: from m16.mail.163.com (m16.mail.163.com [220.181.12.16])\n"
        "\tby mx.example-corp.cn (Postfix) with ESMTP id 4VbK3B1dXyz1\n"
        "\tfor <%s>; Fri, 10 May 2024 09:02:11 +0800 (CST)\n"
        "From: Postmaster@163.com\n"
        "To: %s\n"
        "Subject: %s\n"
        "Date: Fri, 10 May 2024 09:02:10 +0800 (CST)\n"
        "Message-ID: <3f1a2b.5c6d.18f5a0b1c2d.Coremail.postmaster@163.com>\n"
        "X-Mailer: Coremail Webmail Server\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/html; charset=GBK\n"
        "Content-Transfer-Encoding: base64\n\n%s\n"
        % (SENDER, SENDER, word("系统退信", "GBK"), b64(html, "gbk")))


def netease_126_delay():
    m = mail(3)
    text = ("您好！\n\n由于对方服务器暂时无法接收，您发送给 %s 的邮件暂未投递成功，"
            "系统将在48小时内继续为您尝试投递，无需重新发送。\n\n"
            "原因：451 4.4.1 Connection timed out\n\n"
            "------ 原邮件信息 ------\n主题：%s\nMessage-ID: %s\n"
            % (m["recipient"], m["subject"], m["message_id"]))
    return crlf(
        "Return-Path: <>\n"
        "From: Postmaster@126.com\n"
        "To: %s\n"
        "Subject: %s\n"
        "Date: Fri, 10 May 2024 13:03:00 +0800 (CST)\n"
        "Message-ID: <1a2b3c.7d8e.18f5b0c1d2e.Coremail.postmaster@126.com>\n"
        "Auto-Submitted: auto-replied\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=GB2312\n"
        "Content-Transfer-Encoding: base64\n\n%s\n"
        % (SENDER, word("邮件延迟投递通知", "GB2312"), b64(text, "gb18030")))


def exmail_bounce():
    m = mail(4)
    text = ("您好，您发送的邮件没有成功投递。\n"
            "Hello, your message was not delivered.\n\n"
            "收件人(Recipient)：\n    %s\n"
            "退信原因(Reason)：收件人邮箱已满 / Mailbox is full\n"
            "服务器返回(Server reply)：552 5.2.2 <%s>: Mailbox full, quota exceeded\n\n"
            "--- 原始邮件信息 / Original message headers ---\n%s"
            % (m["recipient"], m["recipient"], original_headers(4)))
    return crlf(
        "Return-Path: <>\n"
        "From: =?UTF-8?B?57O757uf6YCA5L+h?= <postmaster@exmail.qq.com>\n"
        "To: %s\n"
        "Subject: %s\n"
        "Date: Fri, 10 May 2024 09:04:30 +0800\n"
        "Message-ID: <bounce_5E8A9C@exmail.qq.com>\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=UTF-8\n"
        "Content-Transfer-Encoding: base64\n\n%s\n"
        % (SENDER, word("系统退信/Systems bounce"), b64(text)))


def gmail_report(key, delayed):
    m = mail(key)
    boundary = "000000000000a1b2c3d4e5f6a7b8"
    if delayed:
        human = ("** Message delayed **\n\nThere was a temporary problem delivering your message "
                 "to %s. Gmail will retry for 46 more hours. You'll be notified if the delivery "
                 "fails permanently.\n\nThe response was:\n\nThe recipient server did not accept "
                 "our requests to connect.\n" % m["recipient"])
        status = ("Final-Recipient: rfc822; %s\nAction: delayed\nStatus: 4.4.1\n"
                  "Diagnostic-Code: smtp; The recipient server did not accept our requests to\n"
                  " connect. [mx.partner.example. 203.0.113.5: timed out]\n"
                  "Last-Attempt-Date: Fri, 10 May 2024 11:05:41 -0700 (PDT)\n"
                  "Will-Retry-Until: Sun, 12 May 2024 09:05:41 -0700 (PDT)\n" % m["recipient"])
        subject = "Delivery Status Notification (Delay)"
    else:
        human = ("** Address not found **\n\nYour message wasn't delivered to %s because the "
                 "address couldn't be found, or is unable to receive mail.\n\nThe response from "
                 "the remote server was:\n550 5.1.1 The email account that you tried to reach "
                 "does not exist.\n" % m["recipient"])
        status = ("Final-Recipient: rfc822; %s\nAction: failed\nStatus: 5.1.1\n"
                  "Remote-MTA: dns; gmail-smtp-in.l.google.com. (142.250.4.27, the server for\n"
                  " the domain gmail.com.)\n"
                  "Diagnostic-Code: smtp; 550-5.1.1 The email account that you tried to reach\n"
                  " does not exist. Please try 550-5.1.1 double-checking the recipient's email\n"
                  " address for typos or 550-5.1.1 unnecessary spaces.\n"
                  "Last-Attempt-Date: Thu, 09 May 2024 18:05:01 -0700 (PDT)\n" % m["recipient"])
        subject = "Delivery Status Notification (Failure)"
    return crlf(
        "Return-Path: <>\n"
        "From: Mail Delivery Subsystem <mailer-daemon@googlemail.com>\n"
        "To: %s\n"
        "Auto-Submitted: auto-replied\n"
        "Subject: %s\n"
        "References: %s\n"
        "In-Reply-To: %s\n"
        "%s"
        "Message-ID: <663d7b2d.050a0220.%s.b2c3SMTPIN_ADDED_MISSING@mx.google.com>\n"
        "Date: Thu, 09 May 2024 18:05:01 -0700 (PDT)\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/report; boundary=\"%s\"; report-type=delivery-status\n\n"
        "--%s\nContent-Type: multipart/related; boundary=\"%sr\"\n\n"
        "--%sr\nContent-Type: multipart/alternative; boundary=\"%sa\"\n\n"
        "--%sa\nContent-Type: text/plain; charset=\"UTF-8\"\n\n%s\n"
        "--%sa\nContent-Type: text/html; charset=\"UTF-8\"\n\n<html><body><p>%s</p></body></html>\n"
        "--%sa--\n--%sr--\n"
        "--%s\nContent-Type: message/delivery-status\n\n"
        "Reporting-MTA: dns; googlemail.com\nReceived-From-MTA: dns; hr@example-corp.cn\n"
        "Arrival-Date: Thu, 09 May 2024 18:04:59 -0700 (PDT)\n"
        "X-Original-Message-ID: %s\n\n%s\n"
        "--%s\nContent-Type: text/rfc822-headers\n\n%s\n"
        "--%s--\n"
        % (SENDER, subject, m["message_id"], m["message_id"],
           "" if delayed else "X-Failed-Recipients: %s\n" % m["recipient"], key, boundary, boundary, boundary, boundary,
           boundary, boundary, human, boundary, human.replace("\n", "<br>"), boundary, boundary,
           boundary, m["message_id"], status, boundary, original_headers(key), boundary))


def m365_undeliverable():
    m = mail(7)
    boundary = "_000_SG2PR01MB4123ABCDEF_"
    text = ("Your message to %s couldn't be delivered.\n\n%s wasn't found at contoso.com.\n\n"
            "wuj  Office 365  wuj\nAction Required  Recipient\n\nUnknown To address\n\n"
            "How to Fix It\nThe address may be misspelled or may not exist.\n\n"
            "Diagnostic information for administrators:\n\nGenerating server: "
            "SG2PR01MB4123.apcprd01.prod.exchangelabs.com\n\n%s\nRemote Server returned "
            "'550 5.1.10 RESOLVER.ADR.RecipientNotFound; Recipient not found by SMTP address "
            "lookup'\n" % (m["recipient"], m["recipient"], m["recipient"]))
    return crlf(
        "Return-Path: <>\n"
        "From: Microsoft Outlook <postmaster@contoso.onmicrosoft.com>\n"
        "To: <%s>\n"
        "Date: Fri, 10 May 2024 01:07:12 +0000\n"
        "Content-Type: multipart/report; report-type=delivery-status;\n"
        "\tboundary=\"%s\"\n"
        "X-MS-Exchange-Message-Is-Ndr:\n"
        "Content-Language: en-US\n"
        "Message-ID: <c1d2e3f4-a5b6-4c7d-8e9f-0a1b2c3d4e5f@SG2PR01MB4123.apcprd01.prod."
        "exchangelabs.com>\n"
        "In-Reply-To: %s\n"
        "References: %s\n"
        "Subject: =?utf-8?B?VW5kZWxpdmVyYWJsZTog?= %s\n"
        "MIME-Version: 1.0\n\n"
        "--%s\nContent-Type: multipart/alternative; differences=Content-Type;\n"
        "\tboundary=\"%salt\"\n\n"
        "--%salt\nContent-Type: text/plain; charset=\"us-ascii\"\n"
        "Content-Transfer-Encoding: quoted-printable\n\n%s\n"
        "--%salt--\n\n"
        "--%s\nContent-Type: message/delivery-status\n\n"
        "Reporting-MTA: dns;SG2PR01MB4123.apcprd01.prod.exchangelabs.com\n"
        "Received-From-MTA: dns;mail.example-corp.cn\n"
        "Arrival-Date: Fri, 10 May 2024 01:07:10 +0000\n\n"
        "Final-Recipient: rfc822;%s\nAction: failed\nStatus: 5.1.10\n"
        "Diagnostic-Code: smtp;550 5.1.10 RESOLVER.ADR.RecipientNotFound; Recipient not found\n"
        " by SMTP address lookup\n\n"
        "--%s\nContent-Type: message/rfc822\n\n%s\n"
        "--%s--\n"
        % (SENDER, boundary, m["message_id"], m["message_id"], word(m["subject"]), boundary,
           boundary, boundary, text, boundary, boundary, m["recipient"], boundary,
           original_message(7), boundary))


def exim_failed():
    m = mail(8)
    return crlf(
        "Return-path: <>\n"
        "Envelope-to: %s\n"
        "From: Mail Delivery System <Mailer-Daemon@mail.partner.org>\n"
        "To: %s\n"
        "References: %s\n"
        "Content-Type: text/plain; charset=us-ascii\n"
        "Subject: Mail delivery failed: returning message to sender\n"
        "Message-Id: <E1s5Kx2-0003Ab-9Q@mail.partner.org>\n"
        "Date: Fri, 10 May 2024 09:08:02 +0800\n"
        "Auto-Submitted: auto-replied\n"
        "X-Failed-Recipients: %s\n\n"
        "This message was created automatically by mail delivery software.\n\n"
        "A message that you sent could not be delivered to one or more of its\n"
        "recipients. This is a permanent error. The following address(es) failed:\n\n"
        "  %s\n"
        "    host mx.partner.org [198.51.100.7]\n"
        "    SMTP error from remote mail server after RCPT TO:<%s>:\n"
        "    550 5.1.1 <%s>: Recipient address rejected: User unknown in virtual mailbox table\n\n"
        "------ This is a copy of the message, including all the headers. ------\n\n"
        "Return-path: <%s>\n%s"
        % (SENDER, SENDER, m["message_id"], m["recipient"], m["recipient"], m["recipient"],
           m["recipient"], SENDER, original_message(8)))


def reply_qq():
    m = mail(9)
    text = ("\n\n收到，谢谢！\n\n\n------------------&nbsp;原始邮件&nbsp;------------------\n"
            .replace("&nbsp;", " ") +
            "发件人: \"HR\"<%s>;\n发送时间: 2024年5月10日(星期五) 上午9:09\n收件人: \"李四\"<%s>;\n"
            "主题: %s\n\n实发工资 8000.00\n" % (SENDER, m["recipient"], m["subject"]))
    return crlf(
        "Return-Path: <%s>\n"
        "From: \"=?gb18030?B?wO7LxA==?=\" <%s>\n"
        "To: \"HR\" <%s>\n"
        "Subject: =?gb18030?B?u9i4tKO6?= %s\n"
        "Mime-Version: 1.0\n"
        "Content-Type: multipart/alternative; boundary=\"----=_NextPart_663D8001_0B1C2D3E\"\n"
        "Content-Transfer-Encoding: 8Bit\n"
        "Date: Fri, 10 May 2024 10:15:42 +0800\n"
        "X-Priority: 3\n"
        "Message-ID: <tencent_9F8E7D6C5B@qq.com>\n"
        "X-QQ-MIME: TCMime 1.0 by Tencent\n"
        "X-Mailer: QQMail 2.x\n"
        "In-Reply-To: %s\n"
        "References: %s\n\n"
        "This is a multi-part message in MIME format.\n\n"
        "------=_NextPart_663D8001_0B1C2D3E\n"
        "Content-Type: text/plain; charset=\"gb18030\"\n"
        "Content-Transfer-Encoding: base64\n\n%s\n\n"
        "------=_NextPart_663D8001_0B1C2D3E--\n"
        % (m["recipient"], m["recipient"], SENDER, word(m["subject"], "gb18030"),
           m["message_id"], m["message_id"], b64(text, "gb18030")))


def reply_outlook_html():
    m = mail(10)
    html = ("<html><head><style>p{margin:0}</style></head><body><div dir=\"ltr\">"
            "<div>工资条已收到，核对无误。</div><div><br></div></div>"
            "<hr style=\"display:inline-block;width:98%%\"><div id=\"divRplyFwdMsg\">"
            "<b>From:</b> HR &lt;%s&gt;<br><b>Sent:</b> Friday, May 10, 2024 9:10 AM<br>"
            "<b>Subject:</b> %s</div><div>实发工资 8000.00</div></body></html>"
            % (SENDER, m["subject"]))
    return crlf(
        "From: =?utf-8?B?5byg5LiJ?= <%s>\n"
        "To: HR <%s>\n"
        "Subject: =?utf-8?B?5Zue5aSNOiA=?= %s\n"
        "Date: Sat, 11 May 2024 08:30:05 +0800\n"
        "Message-ID: <TYZPR06MB1234ABCD@TYZPR06MB1234.apcprd06.prod.outlook.com>\n"
        "In-Reply-To: %s\n"
        "References: <older@example-corp.cn> %s\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/html; charset=\"utf-8\"\n"
        "Content-Transfer-Encoding: base64\n\n%s\n"
        % (m["recipient"], SENDER, word(m["subject"]), m["message_id"], m["message_id"],
           b64(html)))


def reply_bottom_posted(subject_prefix="Re: "):
    m = mail(11)
    text = ("在 2024-05-10 09:11:00，\"HR\" <%s> 写道：\n> 实发工资 8000.00\n>\n\n"
            "第三项扣款是什么？请说明。\n\n-- \n陈明\n" % SENDER)
    return crlf(
        "From: chenming@example-corp.cn\n"
        "To: %s\n"
        "Subject: %s%s\n"
        "Date: Fri, 10 May 2024 11:20:00 +0800\n"
        "Message-ID: <5b1e7a.2c.18f5c0d1e2f@example-corp.cn>\n"
        "In-Reply-To: %s\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=UTF-8\n"
        "Content-Transfer-Encoding: 8bit\n\n%s"
        % (SENDER, subject_prefix, word(m["subject"]), m["message_id"], text))


def employee_asks_about_bounce():
    # A person's reply whose subject speaks of a bounce: still a reply.
    m = mail(9)
    return crlf(
        "From: lisi@example-corp.cn\n"
        "To: %s\n"
        "Subject: %s\n"
        "Date: Fri, 10 May 2024 12:00:00 +0800\n"
        "Message-ID: <q1w2e3@example-corp.cn>\n"
        "In-Reply-To: %s\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=UTF-8\n"
        "Content-Transfer-Encoding: base64\n\n%s\n"
        % (SENDER, word("Re: 退信了吗？工资条"), m["message_id"],
           b64("我这边显示退信了吗？其实已经收到了。\n")))


def auto_reply():
    m = mail(10)
    return crlf(
        "From: zhangsan@163.com\n"
        "To: %s\n"
        "Subject: %s\n"
        "Date: Fri, 10 May 2024 09:10:30 +0800\n"
        "Message-ID: <auto.5d6e7f@163.com>\n"
        "In-Reply-To: %s\n"
        "Auto-Submitted: auto-replied\n"
        "X-Autoreply: yes\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=UTF-8\n"
        "Content-Transfer-Encoding: base64\n\n%s\n"
        % (SENDER, word("自动回复: " + m["subject"]), m["message_id"],
           b64("您好，我正在休假，5月20日回来后回复您。\n")))


def read_receipt(key, disposition):
    m = mail(key)
    boundary = "----=_Part_MDN_4711"
    return crlf(
        "From: %s\n"
        "To: %s\n"
        "Subject: %s\n"
        "Date: Fri, 10 May 2024 09:30:00 +0800\n"
        "Message-ID: <mdn.%d.a1b2@example-corp.cn>\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/report; report-type=disposition-notification;\n"
        "\tboundary=\"%s\"\n\n"
        "--%s\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n\n"
        "%s\n\n"
        "--%s\nContent-Type: message/disposition-notification\n\n"
        "Reporting-UA: mail.example-corp.cn; Foxmail 7.2\n"
        "Original-Recipient: rfc822;%s\n"
        "Final-Recipient: rfc822;%s\n"
        "Original-Message-ID: %s\n"
        "Disposition: manual-action/MDN-sent-manually; %s\n\n"
        "--%s--\n"
        % (m["recipient"], SENDER, word("已读: " + m["subject"]), key, boundary, boundary,
           b64("这是邮件收条，表示收件人已经阅读了您的邮件。\n"), boundary, m["recipient"],
           m["recipient"], m["message_id"], disposition, boundary))


def bounce_of_another_mail():
    # A standard report about a mail of another program: nothing of ours may match it.
    boundary = "4VbKzz1XyZz9sT.1715302800/mx.example-corp.cn"
    return crlf(
        "Return-Path: <>\n"
        "From: MAILER-DAEMON@mx.example-corp.cn (Mail Delivery System)\n"
        "Subject: Undelivered Mail Returned to Sender\n"
        "To: %s\n"
        "Auto-Submitted: auto-replied\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/report; report-type=delivery-status;\n"
        "\tboundary=\"%s\"\n"
        "Message-Id: <20240510012000.4VbKzz1XyZz9sT@mx.example-corp.cn>\n"
        "Date: Fri, 10 May 2024 09:20:00 +0800 (CST)\n\n"
        "--%s\nContent-Description: Notification\nContent-Type: text/plain; charset=us-ascii\n\n"
        "I'm sorry to have to inform you that your message could not\n"
        "be delivered to one or more recipients.\n\n"
        "--%s\nContent-Description: Delivery report\nContent-Type: message/delivery-status\n\n"
        "Reporting-MTA: dns; mx.example-corp.cn\n\n"
        "Final-Recipient: rfc822; wangwu@qq.com\nOriginal-Recipient: rfc822;wangwu@qq.com\n"
        "Action: failed\nStatus: 5.1.1\n"
        "Diagnostic-Code: smtp; 550 Mailbox not found or access denied\n\n"
        "--%s\nContent-Description: Undelivered Message Headers\n"
        "Content-Type: text/rfc822-headers\n\n"
        "From: %s\nTo: wangwu@qq.com\nSubject: =?UTF-8?B?5Lya6K6u6YCa55+l?=\n"
        "Message-ID: <meeting-2024-05@example-corp.cn>\n\n"
        "--%s--\n"
        % (SENDER, boundary, boundary, boundary, boundary, SENDER, boundary))


def newsletter():
    return crlf(
        "From: news@shop.example\n"
        "To: %s\n"
        "Subject: %s\n"
        "Date: Fri, 10 May 2024 08:00:00 +0800\n"
        "Message-ID: <news.2024.05@shop.example>\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=UTF-8\n"
        "Content-Transfer-Encoding: base64\n\n%s\n"
        % (SENDER, word("五月促销"), b64("本周全场八折。\n")))


FIXTURES = {
    "qq_bounce.eml": qq_bounce,
    "netease_163_bounce.eml": netease_163_bounce,
    "netease_126_delay.eml": netease_126_delay,
    "exmail_bounce.eml": exmail_bounce,
    "gmail_failure.eml": lambda: gmail_report(5, False),
    "gmail_delay.eml": lambda: gmail_report(6, True),
    "m365_undeliverable.eml": m365_undeliverable,
    "exim_failed.eml": exim_failed,
    "reply_qq.eml": reply_qq,
    "reply_outlook_html.eml": reply_outlook_html,
    "reply_bottom_posted.eml": reply_bottom_posted,
    "reply_asking_about_bounce.eml": employee_asks_about_bounce,
    "auto_reply.eml": auto_reply,
    "read_receipt_displayed.eml": lambda: read_receipt(11, "displayed"),
    "read_receipt_deleted.eml": lambda: read_receipt(9, "deleted"),
    "bounce_of_another_mail.eml": bounce_of_another_mail,
    "newsletter.eml": newsletter,
}


def main():
    for name, make in FIXTURES.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(make().encode("utf-8"))
    with open(os.path.join(HERE, "sent.json"), "w", encoding="utf-8") as f:
        json.dump([mail(k) for k, _, _, _ in MAILS], f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
