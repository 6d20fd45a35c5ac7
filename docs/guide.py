#!/usr/bin/env python3
"""Writes the README's user's guide from the manual pages, and the shared
volume's commands into the pages.

    docs/guide.py [--check] [README]

The manual pages docs/teller.1 and docs/slowpay.1 are the guide's source:
this turns the small part of the man macros that they use into Markdown
and puts it between the guide's two marker lines of README.md. An example
block (.EX) that follows a line '.\\" commands: NAME' holds the commands
of block NAME of docs/shared_volume_commands.py, which this writes into the
page first. With --check it changes nothing and fails if a page's commands
or the README's guide are not the ones these sources give.
"""
import argparse
import re
import sys
import textwrap
from pathlib import Path

import shared_volume_commands

DOCS = Path(__file__).resolve().parent
BEGIN = ('<!-- The user\'s guide, made from docs/teller.1 and docs/slowpay.1 by '
         'docs/guide.py: edit the pages and run it. -->')
END = '<!-- End of the user\'s guide. -->'

# The pages and the heading each one's sections get. The NAME, SYNOPSIS and
# SEE ALSO sections belong to the manual only.
PAGES = [('teller.1', '###', None),
         ('slowpay.1', '####', '### The settlement worker `slowpay`')]
SKIPPED = {'NAME', 'SYNOPSIS', 'SEE ALSO'}

ESCAPES = [('\\-', '-'), ('\\e', '\\'), ('\\(bu', '\u2022'), ('\\(em', '\u2014'),
           ('\\(en', '\u2013'), ('\\(aq', "'"), ('\\&', ''), ('\\%', '')]


def plain(text):
    known = dict(ESCAPES)

    def replaced(match):
        if match.group(0) not in known:
            raise ValueError(f'an escape the guide does not know: {text!r}')
        return known[match.group(0)]

    return re.sub(r'\\(\(..|.)', replaced, text)


def markdown_text(text):
    return re.sub(r'([\\*_`\[\]])', r'\\\1', text)


def roff(command):
    """A command line as it stands in an example block of a page: minus
    signs and backslashes escaped, so that it pastes as it is."""
    return command.replace('\\', '\\e').replace('-', '\\-')


def with_commands(name, source):
    """Page |name|'s |source| with the commands of each marked example block
    written in; the names of the blocks it marks."""
    out = []
    used = set()
    lines = iter(source.splitlines())
    for line in lines:
        out.append(line)
        match = re.fullmatch(r'\.\\" commands: (\S+)', line)
        if not match:
            continue
        block = match.group(1)
        if block not in shared_volume_commands.BLOCKS:
            raise ValueError(f'{name}: no commands named {block!r}')
        if next(lines, None) != '.EX' or not any(end.startswith('.EE') for end in lines):
            raise ValueError(f'{name}: the commands {block!r} are not followed by .EX ... .EE')
        out += ['.EX'] + [roff(command) for command in shared_volume_commands.BLOCKS[block]]
        out.append('.EE')
        used.add(block)
    return '\n'.join(out) + '\n', used


def pages():
    """Each page's text with its commands written in. Every block of
    commands must stand in a page: the test runs none that the guide does
    not show."""
    texts = {}
    used = set()
    for name, _, _ in PAGES:
        texts[name], blocks = with_commands(name, (DOCS / name).read_text())
        used |= blocks
    unused = set(shared_volume_commands.BLOCKS) - used
    if unused:
        raise ValueError(f'commands shown in no page: {", ".join(sorted(unused))}')
    return texts


def inline(line):
    """One line of a page in Markdown: a bold run is code, an italic one
    emphasis; a run that mixes them is code with the italic parts as
    <placeholders>."""
    parts = re.split(r'\\f([BIRP])', line)
    segments = [('R', parts[0])]
    for i in range(1, len(parts), 2):
        font = 'R' if parts[i] == 'P' else parts[i]
        segments.append((font, parts[i + 1]))
    out = []
    run = []

    def close_run():
        if not run:
            return
        if all(font == 'I' for font, _ in run):
            out.append('*' + markdown_text(plain(''.join(t for _, t in run))) + '*')
        else:
            out.append('`' + ''.join(plain(t) if font == 'B' else f'<{plain(t)}>'
                                     for font, t in run) + '`')
        run.clear()

    for font, text in segments:
        if not text:
            continue
        if font == 'R':
            close_run()
            out.append(markdown_text(plain(text)))
        else:
            run.append((font, text))
    close_run()
    return ''.join(out)


def wrapped(text, first='', rest=''):
    return textwrap.fill(' '.join(text.split()), width=78, initial_indent=first,
                         subsequent_indent=rest, break_long_words=False,
                         break_on_hyphens=False)


def page_markdown(source, level):
    """The Markdown blocks of one page's sections."""
    blocks = []
    paragraph = []   # lines of the running paragraph
    item = None      # '' for a paragraph, a tag or a bullet for a list item
    lines = iter(source.splitlines())
    skipping = False

    def flush():
        nonlocal item
        if paragraph and not skipping:
            text = ' '.join(paragraph)
            if item:
                blocks.append(('item', wrapped(f'{item}: {text}' if item != '-' else text,
                                               '- ', '  ')))
            else:
                blocks.append(('text', wrapped(text)))
        paragraph.clear()
        item = None

    for line in lines:
        if line.startswith('.\\"') or line.startswith('.TH'):
            continue
        if line.startswith('.SH') or line.startswith('.SS'):
            flush()
            title = line[4:].strip().strip('"')
            skipping = line.startswith('.SH') and title in SKIPPED
            if not skipping and title != 'DESCRIPTION':
                sub = '#' if line.startswith('.SS') else ''
                blocks.append(('heading', f'{level}{sub} {title.capitalize()}'))
        elif line.startswith(('.PP', '.LP', '.P ')) or line == '.P':
            flush()
        elif line.startswith('.TP'):
            flush()
            tag = inline(next(lines))
            item = tag if '`' in tag else f'**{tag}**'
        elif line.startswith('.IP'):
            flush()
            item = '-'
        elif line.startswith('.EX'):
            flush()
            code = []
            for code_line in lines:
                if code_line.startswith('.EE'):
                    break
                code.append(plain(code_line))
            if not skipping:
                blocks.append(('code', '```sh\n' + '\n'.join(code) + '\n```'))
        elif line.startswith('.'):
            if not skipping:
                raise ValueError(f'a request the guide does not know: {line!r}')
        else:
            paragraph.append(inline(line))
    flush()
    return blocks


def guide(texts):
    """The README's guide made from the pages' |texts|."""
    out = []
    for name, level, heading in PAGES:
        blocks = page_markdown(texts[name], level)
        if heading:
            blocks.insert(0, ('heading', heading))
        previous = None
        for kind, text in blocks:
            # List items follow each other without a blank line.
            if out and not (kind == 'item' and previous == 'item'):
                out.append('')
            out.append(text)
            previous = kind
    return '\n'.join(out) + '\n'


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--check', action='store_true')
    parser.add_argument('readme', nargs='?', default=str(DOCS.parent / 'README.md'))
    args = parser.parse_args()
    texts = pages()
    stale = [name for name, text in texts.items() if (DOCS / name).read_text() != text]
    readme = Path(args.readme)
    text = readme.read_text()
    if text.count(BEGIN) != 1 or text.count(END) != 1:
        sys.exit(f'{readme}: the guide\'s marker lines are not there once each')
    head, rest = text.split(BEGIN + '\n', 1)
    _, tail = rest.split(END, 1)
    new = head + BEGIN + '\n\n' + guide(texts) + '\n' + END + tail
    if args.check:
        if stale:
            sys.exit(f'docs/{stale[0]}: its commands differ from '
                     'docs/shared_volume_commands.py; run docs/guide.py')
        if new != text:
            sys.exit(f'{readme}: the user\'s guide differs from the manual pages; '
                     'run docs/guide.py')
        return
    for name in stale:
        (DOCS / name).write_text(texts[name])
    if new != text:
        readme.write_text(new)


if __name__ == '__main__':
    main()
