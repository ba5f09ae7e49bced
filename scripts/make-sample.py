#!/usr/bin/env python3
# Writes the sample data a sysop can try the door on: a BBS list of a few
# hundred made-up boards (fictitious 555-01xx numbers, real cities), the
# configuration line, and a PCBOARD.SYS for a local session.
import os
import random
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample")

CITIES = [
    ("New York", "NY", "212"), ("Bronx", "NY", "212"), ("Brooklyn", "NY", "718"),
    ("Long Island", "NY", "516"), ("White Plains", "NY", "914"), ("Buffalo", "NY", "716"),
    ("Rochester", "NY", "716"), ("Albany", "NY", "518"), ("Syracuse", "NY", "315"),
    ("Los Angeles", "CA", "213"), ("Long Beach", "CA", "213"), ("Anaheim", "CA", "714"),
    ("San Diego", "CA", "619"), ("San Francisco", "CA", "415"), ("San Jose", "CA", "408"),
    ("Sacramento", "CA", "916"), ("Fresno", "CA", "209"), ("Santa Barbara", "CA", "805"),
    ("Chicago", "IL", "312"), ("Springfield", "IL", "217"), ("Peoria", "IL", "309"),
    ("Rockford", "IL", "815"), ("Houston", "TX", "713"), ("Dallas", "TX", "214"),
    ("Fort Worth", "TX", "817"), ("Austin", "TX", "512"), ("San Antonio", "TX", "512"),
    ("El Paso", "TX", "915"), ("Lubbock", "TX", "806"), ("Galveston", "TX", "409"),
    ("Philadelphia", "PA", "215"), ("Pittsburgh", "PA", "412"), ("Harrisburg", "PA", "717"),
    ("Erie", "PA", "814"), ("Detroit", "MI", "313"), ("Lansing", "MI", "517"),
    ("Grand Rapids", "MI", "616"), ("Marquette", "MI", "906"), ("Boston", "MA", "617"),
    ("Worcester", "MA", "508"), ("Springfield", "MA", "413"), ("Seattle", "WA", "206"),
    ("Spokane", "WA", "509"), ("Denver", "CO", "303"), ("Colorado Springs", "CO", "719"),
    ("Atlanta", "GA", "404"), ("Savannah", "GA", "912"), ("Miami", "FL", "305"),
    ("Tampa", "FL", "813"), ("Orlando", "FL", "407"), ("Jacksonville", "FL", "904"),
    ("Phoenix", "AZ", "602"), ("St. Louis", "MO", "314"), ("Kansas City", "MO", "816"),
    ("Minneapolis", "MN", "612"), ("Duluth", "MN", "218"), ("Cleveland", "OH", "216"),
    ("Columbus", "OH", "614"), ("Cincinnati", "OH", "513"), ("Toledo", "OH", "419"),
    ("Baltimore", "MD", "301"), ("Portland", "OR", "503"), ("Salt Lake City", "UT", "801"),
    ("New Orleans", "LA", "504"), ("Shreveport", "LA", "318"), ("Nashville", "TN", "615"),
    ("Memphis", "TN", "901"), ("Richmond", "VA", "804"), ("Roanoke", "VA", "703"),
    ("Omaha", "NE", "402"), ("Albuquerque", "NM", "505"), ("Honolulu", "HI", "808"),
    ("Anchorage", "AK", "907"), ("Charlotte", "NC", "704"), ("Raleigh", "NC", "919"),
    ("Indianapolis", "IN", "317"), ("Fort Wayne", "IN", "219"), ("Evansville", "IN", "812"),
    ("Milwaukee", "WI", "414"), ("Madison", "WI", "608"), ("Louisville", "KY", "502"),
    ("Lexington", "KY", "606"), ("Oklahoma City", "OK", "405"), ("Tulsa", "OK", "918"),
    ("Little Rock", "AR", "501"), ("Jackson", "MS", "601"), ("Birmingham", "AL", "205"),
    ("Columbia", "SC", "803"), ("Hartford", "CT", "203"), ("Providence", "RI", "401"),
    ("Burlington", "VT", "802"), ("Portland", "ME", "207"), ("Manchester", "NH", "603"),
    ("Wilmington", "DE", "302"), ("Washington", "DC", "202"), ("Charleston", "WV", "304"),
    ("Des Moines", "IA", "515"), ("Sioux Falls", "SD", "605"), ("Fargo", "ND", "701"),
    ("Billings", "MT", "406"), ("Boise", "ID", "208"), ("Cheyenne", "WY", "307"),
    ("Las Vegas", "NV", "702"), ("Wichita", "KS", "316"), ("Topeka", "KS", "913"),
    ("Newark", "NJ", "201"), ("Trenton", "NJ", "609"), ("Toronto", "ON", "416"),
    ("Ottawa", "ON", "613"), ("Montreal", "PQ", "514"), ("Quebec", "PQ", "418"),
    ("Vancouver", "BC", "604"), ("Calgary", "AB", "403"), ("Winnipeg", "MB", "204"),
    ("Regina", "SK", "306"), ("Halifax", "NS", "902"),
]

FIRST = ["Harbor", "Byte", "Midnight", "Silicon", "Copper", "Lone", "Crystal", "Iron",
         "Electric", "Northern", "Prairie", "Dragon's", "Pirate", "Quantum", "Golden",
         "Hacker's", "Rusty", "Blue", "Starlight", "Thunder", "Velvet", "Cosmic", "Hidden",
         "Phantom", "Sunset", "Wizard's", "Frontier", "Binary", "Neon", "Eagle's"]
SECOND = ["Lantern", "Castle", "Express", "Valley", "Wire", "Star", "Cave", "Forge",
          "Lair", "Outpost", "Harbor", "Tower", "Junction", "Exchange", "Garden", "Den",
          "Station", "Citadel", "Workshop", "Tavern", "Board", "Connection", "Nexus", "Grid"]
SUFFIX = ["", "", "", " BBS", " II", " Online", " RBBS", " Opus", " PCBoard"]

MODEMS = "249UV"


def board_name(rng):
    name = rng.choice(FIRST) + " " + rng.choice(SECOND) + rng.choice(SUFFIX)
    return name[:31]


def codes(rng, index):
    modem = MODEMS[index % len(MODEMS)]
    hours = "*" if rng.random() < 0.6 else "?"
    mark = "@" if index % 7 == 0 else " "
    pay = "$" if index % 11 == 0 else " "
    return modem + hours + mark + pay + "  "


def bbs_list(rng):
    # New York comes up more often, so that an area-code search fills pages.
    weighted = CITIES + [CITIES[0]] * 30
    lines = []
    for index in range(320):
        city, state, area = weighted[rng.randrange(len(weighted))]
        phone = "%s-555-01%02d" % (area, rng.randrange(100))
        place = ("%s, %s" % (city, state))[:23]
        line = "%-15s%-23s%-31s%s" % (phone, place, board_name(rng), codes(rng, index))
        assert len(line) == 75
        lines.append(line)
    lines.sort()
    return "".join(line + "\r\n" for line in lines)


def pcboard_sys():
    image = bytearray(b" " * 128)

    def text(offset, value, width):
        image[offset:offset + width] = value.ljust(width).encode("ascii")[:width]

    def word(offset, value):
        image[offset:offset + 2] = struct.pack("<h", value)

    text(0, "-1", 2)           # local display on
    text(2, " 0", 2)           # printer
    text(4, " 0", 2)           # page bell
    text(6, " 0", 2)           # caller alarm
    text(9, " 0", 2)           # error-correcting connection
    image[11] = ord("Y")       # ANSI graphics
    image[12] = ord("U")
    text(13, "Local", 5)
    text(18, "Local", 5)
    word(23, 2)                # USERS record
    text(25, "JOHN", 15)
    text(40, "PASSWORD", 12)
    word(52, 12 * 60)
    word(54, 0)
    text(56, "12:00", 5)
    word(61, 60)
    word(63, 1024)
    image[65] = 0
    image[66:76] = bytes(10)
    word(76, 0)
    word(78, 0)
    text(80, "", 4)
    text(84, "JOHN Q PUBLIC", 25)
    word(109, 60)
    image[111] = 1
    text(112, "03:00", 5)
    text(117, " 0", 2)         # no event
    text(119, " 0", 2)
    image[121:125] = bytes(4)
    image[125] = ord("0")
    return bytes(image)


INSTRUCTIONS = """\
                         NODE SEEK 2.0 - Instructions\r
\r
NODE SEEK searches a directory of other bulletin boards for you.\r
\r
  A  Area code  - type the three digits of a telephone area code and every\r
                  board in that area is listed.  000 returns to the menu.\r
  C  Code field - one character from the code chart: the modem type (2, 4,\r
                  9, U or V), * for 24 hours, ? for not 24 hours, @ for the\r
                  PC-pursuitable boards, $ for pay boards.  R returns.\r
  N  Name       - three letters, typed without Enter, that begin the board's\r
                  name or stand at its fifth letter.  Capitals count: try\r
                  "Har" when looking for Harbor Lantern.  RRR returns.\r
  S  State      - the two-letter code of a state or province, such as NY.\r
  V  View       - pages through the whole list.  Type V NS for no pauses.\r
  G  Graphics   - switches between ANSI colour and plain text.\r
  X  Exit       - back to the board.\r
\r
Listings pause at every full screen: Enter or Y goes on, N stops.\r
Ctrl-S holds the output, any key lets it go on; Ctrl-K skips the rest\r
of a file being shown.\r
\r
Several answers can be typed at once, separated by blanks: V NS at the\r
menu shows the whole list without pausing.\r
"""


def main():
    os.makedirs(HERE, exist_ok=True)
    rng = random.Random(1994)
    with open(os.path.join(HERE, "BBSROLL"), "w", newline="") as f:
        f.write(bbs_list(rng))
    with open(os.path.join(HERE, "inst.doc"), "w", newline="") as f:
        f.write(INSTRUCTIONS)
    with open(os.path.join(HERE, "nodeseek.cfg"), "w", newline="") as f:
        f.write("Area codes are checked (a first letter D turns the check off)\r\n")
    with open(os.path.join(HERE, "PCBOARD.SYS"), "wb") as f:
        f.write(pcboard_sys())


if __name__ == "__main__":
    main()
