#!/usr/bin/env python3
"""Writes random piped sessions of keys into a folder, one file each.

    tests/sessioni_casuali.py FOLDER [COUNT] [SEED]

Each session mixes menu keys, the cursor and function keys of every family
the console knows (CSI and SS3, with parameters, the Linux console's F1 to
F5, a lone ESC, sequences of no key known, a marked paste) and lines for the
add screen, with and without such keys in them. The same seed gives the same
sessions, so that two builds can be given exactly the same input.
"""
import os
import random
import sys

TASTI = ["c", "C", "a", "A", "n", "N", "s", "x", "q", " ", "\n", "e"]
SEQUENZE = ["\x1b[A", "\x1bOB", "\x1b[F", "\x1b[H", "\x1b[1~", "\x1b[4~", "\x1b[3~",
            "\x1b[[A", "\x1b[[C", "\x1bOP", "\x1b[20~", "\x1b[24~", "\x1b", "\x1b\x1b",
            "\x1b[1;5D", "\x1b[99~", "\x1b[ q", "\x1b[?1~", "\x1b[200~Cane\n\x1b[201~",
            "\x1bx", "\x1bO2P"]
PAROLE = ["uno", "due", "tre", "caff\u00e8", "pi\u00f9", "e", "a", "c"]


def riga(caso):
    parti = []
    for _ in range(caso.randint(0, 4)):
        parti.append(caso.choice(PAROLE if caso.random() < 0.8 else SEQUENZE))
    return " ".join(parti) + "\n"


def sessione(caso):
    tasti = []
    for _ in range(caso.randint(4, 14)):
        scelta = caso.random()
        if scelta < 0.3:
            tasti.append(caso.choice(SEQUENZE))
        elif scelta < 0.45:
            tasti.append(caso.choice("aA") + riga(caso))
        else:
            tasti.append(caso.choice(TASTI))
    return "".join(tasti)


def main():
    cartella = sys.argv[1]
    quante = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    caso = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 33)
    os.makedirs(cartella, exist_ok=True)
    for i in range(quante):
        with open(os.path.join(cartella, "sessione-%02d" % i), "wb") as f:
            f.write(sessione(caso).encode("utf-8"))


main()
