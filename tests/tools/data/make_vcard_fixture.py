#!/usr/bin/python3
"""Writes contacts.vcf with vobject's serializer (python3-vobject), so that
the import is tested on vCards written by an independent implementation.
Run it again only to change the fixture: python3 make_vcard_fixture.py"""
import vobject


def card(fn, family, given, adr, tels, categories, note):
    c = vobject.vCard()
    c.add('fn').value = fn
    c.add('n').value = vobject.vcard.Name(family=family, given=given)
    if adr:
        c.add('adr').value = vobject.vcard.Address(**adr)
    for number, types in tels:
        t = c.add('tel')
        t.value = number
        t.type_paramlist = types
    if categories:
        c.add('categories').value = categories
    if note:
        c.add('note').value = note
    return c


cards = [
    card('Ada Lovelace', 'Lovelace', 'Ada',
         dict(street='12 St. James\'s Square', extended='Flat 2', city='London', region='LN',
              code='SW1Y 4JH', country=''),
         [('555-201-3344', ['HOME']), ('(555) 987-6543', ['WORK', 'VOICE'])],
         ['FR', 'WK'], 'Met at the Analytical Society; likes poetry, maths.\nCall before noon'),
    card('Zoë Ørsted', 'Ørsted', 'Zoë',
         dict(street='Østergade 5', city='København', region='DK', code='1100', country='Denmark'),
         [('+1 555 444 1212', ['home', 'voice']), ('555 000 1111', ['CELL'])],
         ['FR'], ''),
]

with open('contacts.vcf', 'w', newline='') as out:
    for c in cards:
        out.write(c.serialize())
