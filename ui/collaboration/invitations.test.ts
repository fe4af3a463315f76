import { describe, expect, it } from 'vitest';
import {
  ajouterInvitation,
  creerInvitation,
  destinataireWhatsApp,
  fusionnerInvitations,
  garderChiffresCode,
  genererCodeInvitation,
  messageInvitation,
  validerInvitation,
  type Invitation,
} from './invitations';

const compte = {
  id: 'c1',
  identifiant: 'caissier2',
  nom_complet: 'Awa Traoré',
  telephone_whatsapp: '+225 0700000000',
};
const cree = new Date('2026-12-13T19:00:00.000Z');

describe('invitations', () => {
  it("takes the statuses the server changed and keeps an invitation made since the server's copy", () => {
    const premiere = creerInvitation(compte, 'http://192.168.1.10:47820', cree);
    const nouvelle = creerInvitation({ ...compte, id: 'c2' }, 'http://192.168.1.10:47820', cree);
    const recues: Invitation[] = [
      { ...premiere, statut: 'consommee' },
      { ...nouvelle, code: '999999' },
    ];
    expect(fusionnerInvitations([nouvelle, premiere], recues)).toEqual([
      nouvelle,
      { ...premiere, statut: 'consommee' },
    ]);
  });

  it('codes are six digits, leading zeros kept', () => {
    expect(genererCodeInvitation(() => 0)).toBe('000000');
    expect(genererCodeInvitation(() => 4_294_967_295)).toBe('967295');
    expect(genererCodeInvitation()).toMatch(/^\d{6}$/);
  });

  it.each([
    ['+225 07 00 00 00 00', '2250700000000'],
    // The team form starts the field with the country's code: that alone is no number.
    ['+242 ', null],
    ['', null],
  ])('an invitation for %j goes to WhatsApp recipient %j', (telephone, destinataire) => {
    expect(destinataireWhatsApp(telephone)).toBe(destinataire);
  });

  it('a typed code keeps its first six digits', () => {
    expect(garderChiffresCode('1234ab56')).toBe('123456');
    expect(garderChiffresCode(' 12 34 56 78')).toBe('123456');
  });

  it('links to the join path of the base address, expires 15 minutes later', () => {
    const inv = creerInvitation(compte, 'http://192.168.1.20:47820//', cree, '004217');
    expect(inv).toMatchObject({
      lien_local: 'http://192.168.1.20:47820/rejoindre-equipe?invite=004217',
      expire_le: '2026-12-13T19:15:00.000Z',
      expire_le_ms: Date.parse('2026-12-13T19:15:00.000Z'),
      statut: 'active',
      telephone_whatsapp: '+225 0700000000',
    });
  });

  it('the list keeps the 30 newest, newest first', () => {
    let liste: Invitation[] = [];
    for (let i = 0; i < 32; i += 1)
      liste = ajouterInvitation(liste, creerInvitation(compte, 'http://h', cree, String(i)));
    expect(liste).toHaveLength(30);
    expect(liste[0]!.code).toBe('31');
  });

  const inv = creerInvitation(compte, 'http://h', cree, '123456');
  it.each([
    ['valid until its last millisecond', inv, ' 123456 ', '2026-12-13T19:15:00.000Z', null],
    ['expired one millisecond later', inv, '123456', '2026-12-13T19:15:00.001Z', /a expiré/],
    ['wrong code', inv, '123457', '2026-12-13T19:01:00.000Z', "Code d'invitation incorrect."],
    [
      'already used',
      { ...inv, statut: 'consommee' as const },
      '123456',
      '2026-12-13T19:01:00.000Z',
      'Cette invitation a déjà été utilisée.',
    ],
    [
      'cancelled',
      { ...inv, statut: 'annulee' as const },
      '123456',
      '2026-12-13T19:01:00.000Z',
      'Cette invitation a été annulée.',
    ],
  ])('validerInvitation: %s', (_cas, invitation, code, maintenant, attendu) => {
    const raison = validerInvitation(invitation, code, new Date(maintenant));
    if (attendu instanceof RegExp) expect(raison).toMatch(attendu);
    else expect(raison).toBe(attendu);
  });

  it('the WhatsApp text carries the link, the code, the expiry time and the account', () => {
    const lignes = messageInvitation('KALUMO Sobalo', inv, '', 'Mariam Koné').split('\n');
    expect(lignes).toHaveLength(18);
    expect(lignes[2]).toBe('Bonjour *Awa Traoré*,');
    expect(lignes[7]).toBe(
      "Connectez votre appareil à le réseau Wi-Fi de l'équipe. L'appareil maître doit être allumé et le partage local actif.",
    );
    expect(lignes[10]).toBe('http://h/rejoindre-equipe?invite=123456');
    expect(lignes[11]).toBe("Code d'invitation : *123456*");
    expect(lignes[12]).toMatch(/^Valable jusqu'à \*\d\d:\d\d\*, soit 15 minutes après sa génération\.$/);
    expect(lignes[15]).toContain('votre identifiant *caissier2*');
    expect(lignes[17]).toBe('Si votre invitation a expiré, demandez-en une nouvelle à Mariam Koné.');
  });
});
