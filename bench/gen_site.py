#!/usr/bin/env python3
"""Writes a generated web site for the benchmarks: the same site for the same
arguments on every machine (a fixed seed, no clock, no randomness of the host).

Shapes:
  web    pages of about 20 links each: the home page, the page's own folder
         index, the previous and next page, a few fragments of the page itself,
         the site's logo (an inline image) and random pages of the whole site
  all    every page links every other page (and itself)
  chain  each page links the next one and the home page

Pages lie 100 to a folder (d0000/p0000000.html ...), each folder with an
index.html, the site's home page at the top. Every link leads to a file that
exists. Each page also carries a paragraph of words from a fixed vocabulary,
so that an index builder has words to count.

  gen_site.py --shape web --pages 10000 OUT
  gen_site.py --list            the sizes the benchmarks use, one per line
  gen_site.py --all OUT         every one of those sizes, in OUT/NAME
"""

import argparse
import os
import random
import sys

PAGES_PER_FOLDER = 100
VOCABULARY_SIZE = 5000
WORDS_PER_PAGE = 60
RANDOM_LINKS = 14  # with the 6 fixed links of a "web" page: 20 links

# The sizes the benchmarks measure: name, shape, pages.
SIZES = [
    ("web-1k", "web", 1000),
    ("web-10k", "web", 10000),
    ("web-100k", "web", 100000),
    ("all-2k", "all", 2000),
    ("chain-50k", "chain", 50000),
]

LOGO = (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f"
        b"\x15\xc4\x89\x00\x00\x00\rIDATx\x9cc\xf8\xff\xff?\x00\x05\xfe\x02\xfe\xa75\x81\x84\x00\x00"
        b"\x00\x00IEND\xaeB`\x82")


def folder_of(page):
    return "d%04d" % (page // PAGES_PER_FOLDER)


def file_of(page):
    return "p%07d.html" % page


def link_from(source, target):
    """The relative link from one page to another, as an author would write it."""
    if folder_of(source) == folder_of(target):
        return file_of(target)
    return "../%s/%s" % (folder_of(target), file_of(target))


def vocabulary(rng):
    letters = "abcdefghijklmnopqrstuvwxyz"
    words = set()
    while len(words) < VOCABULARY_SIZE:
        words.add("".join(rng.choice(letters) for _ in range(rng.randint(3, 10))))
    return sorted(words)


def page_links(shape, page, pages, rng):
    if shape == "chain":
        links = ["../index.html"]
        if page + 1 < pages:
            links.append(link_from(page, page + 1))
        return links
    if shape == "all":
        return [link_from(page, target) for target in range(pages)]
    links = ["../index.html", "index.html", "#top", "#s1"]
    if page > 0:
        links.append(link_from(page, page - 1))
    if page + 1 < pages:
        links.append(link_from(page, page + 1))
    links += [link_from(page, rng.randrange(pages)) for _ in range(RANDOM_LINKS)]
    return links


def write(path, text):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write(text)


def generate(shape, pages, out, seed):
    rng = random.Random("%s-%d-%d" % (shape, pages, seed))
    words = vocabulary(random.Random(seed))
    folders = (pages + PAGES_PER_FOLDER - 1) // PAGES_PER_FOLDER
    os.makedirs(os.path.join(out, "img"), exist_ok=True)
    with open(os.path.join(out, "img", "logo.png"), "wb") as logo:
        logo.write(LOGO)
    home = ['<html><head><title>Generated site</title></head><body>', '<h1>Generated site</h1><ul>']
    for f in range(folders):
        home.append('<li><a href="d%04d/index.html">Folder %d</a></li>' % (f, f))
    home.append("</ul></body></html>\n")
    write(os.path.join(out, "index.html"), "\n".join(home))
    for f in range(folders):
        os.makedirs(os.path.join(out, "d%04d" % f), exist_ok=True)
        first = f * PAGES_PER_FOLDER
        last = min(pages, first + PAGES_PER_FOLDER)
        index = ['<html><head><title>Folder %d</title></head><body><ul>' % f]
        index += ['<li><a href="%s">Page %d</a></li>' % (file_of(p), p) for p in range(first, last)]
        index.append('</ul><a href="../index.html">Home</a></body></html>\n')
        write(os.path.join(out, "d%04d" % f, "index.html"), "\n".join(index))
    for page in range(pages):
        text = " ".join(rng.choice(words) for _ in range(WORDS_PER_PAGE))
        body = ['<html><head><title>Page %d</title></head><body>' % page,
                '<h1><a name="top">Page %d</a></h1>' % page]
        if shape == "web":
            body.append('<img src="../img/logo.png" alt="logo">')
        body.append('<p><a name="s1">%s</a></p>' % text)
        body += ['<a href="%s">link %d</a>' % (link, n) for n, link in enumerate(page_links(shape, page, pages, rng))]
        body.append("</body></html>\n")
        write(os.path.join(out, folder_of(page), file_of(page)), "\n".join(body))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--shape", choices=["web", "all", "chain"], default="web")
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--list", action="store_true", help="print the benchmark sizes (name shape pages)")
    parser.add_argument("--all", action="store_true", help="write every benchmark size into OUT/NAME")
    parser.add_argument("out", nargs="?", help="the folder to write (made when missing)")
    args = parser.parse_args()
    if args.list:
        for name, shape, pages in SIZES:
            print(name, shape, pages)
        return 0
    if args.out is None:
        parser.error("the folder to write is missing")
    if args.all:
        for name, shape, pages in SIZES:
            generate(shape, pages, os.path.join(args.out, name), args.seed)
        return 0
    if args.pages < 1:
        parser.error("--pages takes a number of at least 1")
    generate(args.shape, args.pages, args.out, args.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
