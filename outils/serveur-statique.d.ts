export interface ServeurStatique {
  url: string;
  fermer(): Promise<void>;
}
export function demarrerServeurStatique(
  racines: Record<string, string>,
  port?: number,
): Promise<ServeurStatique>;
